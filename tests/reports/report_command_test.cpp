// The Report command against a scripted device and a window in memory: the
// notice, the walk, what goes into the folder, and the commands a wait lets in.
#include "reports/report_command.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>

#include "core/logging.h"
#include "core/strings.h"
#include "platform/shell_open.h"
#include "report_fixture.h"
#include "tests/engine/scripted_engine.h"
#include "ui/tree_window.h"

namespace fs = std::filesystem;

namespace {

// Packs type and instance as type << 22 | instance, big-endian: ObjectId(8, 7) gives 0x02000007,
// the bytes 02 00 00 07. An instance of 2^22 or more would spill into the type bits.
Octets ObjectId(uint32_t iType, uint32_t iInstance) {
    uint32_t v = (iType << 22) | iInstance;
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

Octets Concat(std::initializer_list<Octets> parts) {
    Octets out;
    for (const Octets& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Devices on BACnet/IP, each at 192.168.1.<instance>, with the analog inputs 1
// and 2; every object is named "N" with present value 21.5.
class CDevicesEngine : public CScriptedEngine {
public:
    // Remembers the device of the latest directed request, so Answer can send its replies to that
    // device's IP address.
    bool SendPayload(CBACnetDevice* pDevice, const uint8_t* pNPDU, int iLength) override {
        pTarget = pDevice;
        return CScriptedEngine::SendPayload(pDevice, pNPDU, iLength);
    }

    void Announce(uint32_t iInstance) {
        // The last address byte is the instance cut to 8 bits, so instance 9 answers from
        // 192.168.1.9.
        uint8_t ip[4] = {192, 168, 1, uint8_t(iInstance)};
        Queue(Concat({{0x01, 0x00, 0x10, 0x00, 0xC4},
                      ObjectId(8, iInstance),
                      {0x22, 0x05, 0xC4, 0x91, 0x03, 0x21, 0x07}}),
              ip);
    }

    // Runs for each request the engine sends. A Who-Is is answered by an announcement from every
    // instance in vAnswering. Other requests get a canned reply that echoes request byte 4 and the
    // four bytes at offsets 7 to 10. A request before the first directed one, or one that matches
    // neither branch, gets no reply.
    void Answer(const Octets& request) {
        if (request.size() == 8 && request[1] == 0x20) {  // Who-Is
            for (uint32_t iInstance : vAnswering) {
                Announce(iInstance);
            }
            return;
        }
        if (pTarget == nullptr) {
            return;
        }
        uint8_t id = request[4];
        Octets object(request.begin() + 7, request.begin() + 11);
        if (request[5] == 0x0E) {  // ReadPropertyMultiple of all properties
            Queue(Concat({{0x01, 0x00, 0x30, id, 0x0E, 0x0C},
                          object,
                          {0x1E, 0x29, 0x4D, 0x4E, 0x75, 0x02, 0x00, 'N', 0x4F, 0x29, 0x55, 0x4E,
                           0x44, 0x41, 0xAC, 0x00, 0x00, 0x4F, 0x1F}}),
                  pTarget->cIPAddress);
        } else if (request.back() == 0x4C) {  // the object list
            Queue(Concat({{0x01, 0x00, 0x30, id, 0x0C, 0x0C},
                          object,
                          {0x19, 0x4C, 0x3E, 0xC4},
                          ObjectId(0, 1),
                          {0xC4},
                          ObjectId(0, 2),
                          {0x3F}}),
                  pTarget->cIPAddress);
        }
    }

    // These instances are announced on each Who-Is. By default only device 7 answers, so any other
    // device appears only through a direct call to Announce.
    std::vector<uint32_t> vAnswering = {7};
    CBACnetDevice* pTarget = nullptr;
};

class CReportWindow : public CTreeEngineWindow {
public:
    using CTreeEngineWindow::CTreeEngineWindow;
    // Returns iNoticeAnswer only when the base class recorded a new locking box. A notice hidden
    // by the options adds no entry, so the base result is kept.
    int LockingFYIMessageBox(int iMessageID, bool bForced) override {
        size_t iBefore = m_vLockingBoxes.size();
        int iResult = CTreeEngineWindow::LockingFYIMessageBox(iMessageID, bForced);
        return m_vLockingBoxes.size() > iBefore ? iNoticeAnswer : iResult;
    }
    void EnableTree(bool bEnable) override { vTreeStates.push_back(bEnable); }
    void ShowTreeItem(TreeItem item) override { vShown.push_back(item); }
    void ExpandAllItemsInBACnetTree(TreeItem) override { iExpands++; }
    // Counts each wait, then yields as the base window's wait would.
    void WaitForProgressBar() override {
        iProgressWaits++;
        YieldToUI();
    }

    // This is the answer given to the notice. 0 lets the report go ahead, while 1 and -1 stop it,
    // as NoticeDeclinedOrSwitchedOff checks.
    int iNoticeAnswer = 0;
    std::vector<bool> vTreeStates;
    std::vector<TreeItem> vShown;
    int iExpands = 0;
    int iProgressWaits = 0;
};

class ReportCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetOptionsForEngineTest();
        // Routes every request the engine sends to CDevicesEngine::Answer.
        engine.Responder = [this](const Octets& request) { engine.Answer(request); };
        SetShellOpenFunction([this](const std::string& sTarget) { vOpened.push_back(sTarget); });
        // Records the text of each message box and answers IDOK, so error boxes never block and
        // tests can check what was said.
        SetMessageBoxSink([this](const std::string& sText, int) {
            vMessages.push_back(sText);
            return IDOK;
        });
        // A fixed clock keeps the dates in the page headers the same on every run.
        SetReportClockForTest(&FixedReportClock);
        fs::create_directory("reports");
    }
    // Hooks and options are put back so later tests start from the defaults.
    void TearDown() override {
        SetShellOpenFunction(nullptr);
        SetMessageBoxSink(nullptr);
        SetReportClockForTest(nullptr);
        ResetOptionsAllOff();
    }

    std::string Xml() const { return ReadWhole("reports/BACnet.xml"); }

    CDevicesEngine engine;
    CReportWindow window{engine};
    CReportCommand command;
    std::vector<std::string> vOpened;
    std::vector<std::string> vMessages;
};

TEST_F(ReportCommandTest, ReadsEverythingWhateverTheRefreshOptionsAndOpensTheIndex) {
    g_Options.GeneralSettingsRefresh_bRefreshDevices = false;
    g_Options.GeneralSettingsRefresh_bRefreshElements = false;
    command.OnMenuReport(engine);

    EXPECT_EQ(window.m_vLockingBoxes, std::vector<int>{340});
    // The tree is disabled for the walk and enabled again once it ends.
    EXPECT_EQ(window.vTreeStates, (std::vector<bool>{false, true}));
    // Discovery, the device, each of its two objects.
    EXPECT_EQ(window.m_vProgressBars, (std::vector<int>{5000, 5000, 5000, 5000}));
    EXPECT_EQ(window.vShown.size(), 3u);
    EXPECT_EQ(window.iExpands, 2);
    EXPECT_EQ(window.iProgressWaits, 1);
    // The objects' own properties were read although the options say not to.
    EXPECT_NE(Xml().find("<property name='present_value' id='85' lastupdated="), std::string::npos);
    EXPECT_TRUE(vMessages.empty());
    ASSERT_EQ(vOpened.size(), 1u);
    // The index is opened by its absolute path under the working directory.
    EXPECT_EQ(vOpened[0], fs::current_path().string() + "/reports/index.htm");
    EXPECT_TRUE(fs::is_regular_file(vOpened[0]));
}

TEST_F(ReportCommandTest, ProgressDurationsFollowTheOverrideOptions) {
    g_Options.bOverRide_ReadPropertiesFromList = true;
    g_Options.lResponseTimeOut = 1;
    command.OnMenuReport(engine);
    // With the override on and a 1 s timeout, only the two object reads get 10000; discovery and
    // the device read keep 5000.
    EXPECT_EQ(window.m_vProgressBars, (std::vector<int>{5000, 5000, 10000, 10000}));
}

TEST_F(ReportCommandTest, NoticeDeclinedOrSwitchedOff) {
    struct Case {
        bool bHidden;
        int iAnswer;
        bool bBoxShown;
        bool bReportWritten;
    };
    // Each case lists hidden, answer, box shown and report written. Answers 1 and -1 stop the
    // report after the box, and 0 lets it run. A hidden notice shows no box and lets the report
    // run whatever iNoticeAnswer holds.
    const Case cases[] = {{false, 1, true, false},
                          {false, -1, true, false},
                          {false, 0, true, true},
                          {true, 1, false, true}};
    for (const Case& c : cases) {
        // Each case starts from an empty folder and cleared records, so its checks see only its
        // own run.
        fs::remove_all("reports");
        fs::create_directory("reports");
        engine.vSent.clear();
        window.m_vLockingBoxes.clear();
        window.vTreeStates.clear();
        g_Options.HideFYIMessage[340] = c.bHidden;
        window.iNoticeAnswer = c.iAnswer;
        command.OnMenuReport(engine);
        EXPECT_EQ(window.m_vLockingBoxes.size(), c.bBoxShown ? 1u : 0u) << c.iAnswer;
        EXPECT_EQ(fs::exists("reports/index.htm"), c.bReportWritten) << c.iAnswer;
        // A stopped report sends nothing to the network and never touches the tree.
        EXPECT_EQ(engine.vSent.empty(), !c.bReportWritten) << c.iAnswer;
        EXPECT_EQ(window.vTreeStates.empty(), !c.bReportWritten) << c.iAnswer;
    }
}

TEST_F(ReportCommandTest, DeviceAnnouncedDuringTheWalkIsReported) {
    bool bAnnounced = false;
    // Announces device 9 once, at the first yield after device 7 is in the list, so it arrives
    // while the walk is under way.
    window.m_OnYield = [&] {
        if (!bAnnounced && !engine.m_DeviceList.vDevices.empty()) {
            bAnnounced = true;
            engine.Announce(9);
        }
    };
    command.OnMenuReport(engine);
    EXPECT_TRUE(fs::exists("reports/device_id7.htm"));
    EXPECT_TRUE(fs::exists("reports/device_id9.htm"));
    // Its objects were read as well.
    EXPECT_NE(ReadWhole("reports/device_id9.htm").find("Analog-input [2] - N"), std::string::npos);
}

// Things a wait lets in: each ends the walk without a file or a message.
TEST_F(ReportCommandTest, ClosingOrClearingInsideAWaitWritesNothing) {
    for (bool bClear : {false, true}) {
        SCOPED_TRACE(bClear ? "clear object list" : "closing");
        // m_bClosing is reset because the previous pass set it.
        engine.m_bClosing = false;
        window.vTreeStates.clear();
        int iYields = 0;
        window.m_OnYield = [&] {
            // The third yield is inside the first device's reads.
            if (++iYields == 3) {
                if (bClear) {
                    window.OnClearObjectList();
                } else {
                    engine.m_bClosing = true;
                }
            }
        };
        command.OnMenuReport(engine);
        EXPECT_GE(iYields, 3);
        EXPECT_FALSE(fs::exists("reports/index.htm"));
        EXPECT_TRUE(vOpened.empty());
        EXPECT_TRUE(vMessages.empty());
        // Even when the walk ends early, the tree is disabled and then enabled again.
        EXPECT_EQ(window.vTreeStates, (std::vector<bool>{false, true}));
        // Clearing empties the device list, while closing leaves the records in place.
        EXPECT_EQ(engine.m_DeviceList.vDevices.empty(), bClear);
    }
}

TEST_F(ReportCommandTest, SecondReportInsideAWaitIsRefused) {
    // Every yield tries to start another report. Each nested call must be turned away, with no
    // second notice, while the first report runs.
    window.m_OnYield = [&] { command.OnMenuReport(engine); };
    command.OnMenuReport(engine);
    EXPECT_EQ(window.m_vLockingBoxes, std::vector<int>{340});
    EXPECT_EQ(window.vTreeStates, (std::vector<bool>{false, true}));
    EXPECT_EQ(vOpened.size(), 1u);
    // After the walk the command is idle again, so a later report could start.
    EXPECT_FALSE(command.IsRunning());
}

TEST_F(ReportCommandTest, FailedReportIsClearedAwayAndTold) {
    // This is the text of resource 113, which is expected when the reports folder is missing.
    const std::string k113 = LoadResString(113);
    struct Case {
        const char* pName;
        std::function<void()> Prepare;
        std::string sMessage;  // found in the one box shown
    };
    // A missing folder yields message 113, and a directory named BACnet.xml yields a message
    // naming its path.
    const Case cases[] = {
        {"no folder", [] { fs::remove_all("reports"); }, k113},
        {"folder of a report's name", [] { fs::create_directory("reports/BACnet.xml"); },
         "/reports/BACnet.xml from the reports folder."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pName);
        fs::remove_all("reports");
        fs::create_directory("reports");
        vMessages.clear();
        // Prepare runs after the folder is rebuilt, so each case spoils a fresh folder.
        c.Prepare();
        command.OnMenuReport(engine);
        ASSERT_EQ(vMessages.size(), 1u);
        EXPECT_NE(vMessages[0].find(c.sMessage), std::string::npos) << vMessages[0];
        EXPECT_FALSE(fs::exists("reports/index.htm"));
        EXPECT_TRUE(vOpened.empty());
        // A failed report still enables the tree again.
        EXPECT_TRUE(window.vTreeStates.back());
    }
    // Neither case leaves a tree.htm behind.
    EXPECT_FALSE(fs::exists("reports/tree.htm"));
}

TEST_F(ReportCommandTest, WriteFailingMidwayLeavesNoReport) {
    // A file-size limit stands for a disk that fills up while tree.htm is written.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        // Sets soft and hard limits of 1500 bytes per file.
        struct rlimit rl = {1500, 1500};
        setrlimit(RLIMIT_FSIZE, &rl);
        command.OnMenuReport(engine);
        // The child succeeds only if no index was opened, exactly one message equal to resource
        // 113 was shown, and the reports folder is empty.
        bool bOk = vOpened.empty() && vMessages.size() == 1 && vMessages[0] == LoadResString(113) &&
                   fs::is_empty("reports");
        // _exit skips the child's copies of the test framework's teardown and the static
        // destructors.
        _exit(bOk ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
