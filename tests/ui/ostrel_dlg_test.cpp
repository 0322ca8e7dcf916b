// The real main window under xvfb-run: start-up log, shut-down, progress bar,
// the device tree with its mouse handling, and the commands. Every link stays
// off in this namespace; the tests that open links create their own namespaces.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/logging.h"
#include "core/options.h"
#include "core/strings.h"
#include "gui_helpers.h"
#include "links/mstp_stack.h"
#include "main_window_helpers.h"
#include "monitor/monitor_list_dlg_ui.h"
#include "platform/shell_open.h"
#include "platform/wx_text_ui.h"
#include "tests/gui_display.h"
#include "tests/screenshot/screen_png.h"
#include "testsupport/netns_rig.h"
#include "testsupport/test_http_server.h"
#include "testsupport/test_options.h"
#include "ui/fyi_box_ui.h"
#include "ui/message_box_ui.h"
#include "ui/ostrel_dlg_ui.h"
#include "ui/settings_sheet_ui.h"
#include "ui/wx_tree_view_ui.h"
#include "webclient/kelvane_com.h"

namespace {

std::string ReadFile(const std::string& sPath) {
    std::ifstream in(sPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int CountOf(const std::string& sText, const std::string& sPart) {
    int iCount = 0;
    for (size_t at = sText.find(sPart); at != std::string::npos; at = sText.find(sPart, at + 1)) {
        iCount++;
    }
    return iCount;
}

// The program's modal box of type T shown now, if any.
template <typename T>
T* ShownBox() {
    for (wxWindow* w : wxTopLevelWindows) {
        auto* pBox = dynamic_cast<T*>(w);
        if (pBox && pBox->IsModal() && pBox->IsShownOnScreen()) {
            return pBox;
        }
    }
    return nullptr;
}

// The FYI box shown now, if any.
CLockingFYIMessageBox* FindFYIBox() {
    return ShownBox<CLockingFYIMessageBox>();
}

void ClickAt(wxWindow* pWindow, wxPoint clientPoint, int iButton = wxMOUSE_BTN_LEFT,
             bool bDouble = false) {
    ClickIn(pWindow, Pump, clientPoint, iButton, bDouble);
}

void ClickButton(wxWindow* pButton) {
    ClickAt(pButton, wxPoint(pButton->GetSize().x / 2, pButton->GetSize().y / 2));
}

// Answers the next FYI box by a click on one of its buttons, noting its id.
class CFYIBoxAnswerer {
public:
    explicit CFYIBoxAnswerer(int iButtonID) : m_iButtonID(iButtonID) {
        m_Timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            CLockingFYIMessageBox* pBox = FindFYIBox();
            if (pBox == nullptr || m_bClicked) {
                return;
            }
            auto* pButton = dynamic_cast<wxButton*>(pBox->FindWindow(m_iButtonID));
            if (pButton == nullptr || !pButton->IsShownOnScreen()) {
                return;
            }
            m_vSeen.push_back(pBox->m_iRID);
            m_bClicked = true;
            ClickButton(pButton);
        });
        m_Timer.Start(100);
    }
    std::vector<int> m_vSeen;

private:
    int m_iButtonID;
    bool m_bClicked = false;
    wxTimer m_Timer;
};

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"settings.ini", "Debuglog.txt", "log.txt"}) {
            unlink(name);
        }
        ResetOptionsAllOff();
        g_bDebugLogEnabled = true;  // as at process start
        CKelvaneCom::SetClosing(false);
        // Every link off; the start-up opens the links directly (no sheet).
        settings = {{"Debug", "1"},
                    {"bShowModeDlgOnStart", "0"},
                    {"bEnabledBACnetIP", "0"},
                    {"bEnabledBACnetEth", "0"},
                    {"bEnabledBACnetMSTP", "0"},
                    {"AutoUpdate", "0"},
                    {"csSelectedDeviceName", ""}};
        SetMessageBoxSink([this](const std::string& text, int iType) {
            vBoxes.push_back(text);
            return iType == MB_YESNO ? iYesNoAnswer : IDOK;
        });
    }

    void TearDown() override {
        Close();
        SetMessageBoxSink(nullptr);
        SetShellOpenFunction({});
        CKelvaneCom::SetHost("");
        CKelvaneCom::SetClosing(false);
    }

    void WriteSettings() {
        std::ofstream out("settings.ini");
        out << "[Ostrel]\n";
        for (const auto& entry : settings) {
            out << entry.first << "=" << entry.second << "\n";
        }
    }

    // Opens the window on the settings and waits for its start-up sequence.
    void Open() {
        WriteSettings();
        ASSERT_TRUE(OpenMainWindow(window));
    }

    // Runs the shut-down (if none runs) and waits until the window is gone.
    void Close() { EXPECT_TRUE(CloseMainWindow(window)) << "the window stays"; }

    CWxTreeView& Tree() { return window->TreeView(); }

    // Shows the item and returns the middle of its label in tree coordinates.
    wxPoint ItemPoint(TreeItem item) {
        wxTreeCtrl* pTree = window->Tree();
        pTree->EnsureVisible(wxTreeItemId(item));
        Pump(50);
        wxRect rect;
        EXPECT_TRUE(pTree->GetBoundingRect(wxTreeItemId(item), rect, true));
        return wxPoint(rect.x + 10, rect.y + rect.height / 2);
    }

    std::map<std::string, std::string> settings;
    wxWeakRef<COstrelDlg> window;
    std::vector<std::string> vBoxes;
    int iYesNoAnswer = IDNO;
};

// The debug log with what differs between runs masked: stamps, the folder, the
// figures of the machine and the capture library's version.
std::string MaskedDebugLog() {
    std::string sLog = ReadFile("Debuglog.txt");
    char cwd[1024];
    std::string sFolder = getcwd(cwd, sizeof cwd) ? cwd : "";
    for (size_t at = sLog.find(sFolder); !sFolder.empty() && at != std::string::npos;
         at = sLog.find(sFolder)) {
        sLog.replace(at, sFolder.size(), "<folder>");
    }
    sLog = std::regex_replace(sLog, std::regex(R"(\[\d\d-\d\d-\d+ \d\d:\d\d:\d\d\])"), "[stamp]");
    sLog = std::regex_replace(sLog, std::regex(R"((#011 - Free space on write drive \[)\d+)"),
                              "$1<n>");
    sLog = std::regex_replace(sLog, std::regex(R"((#012 - ProcSpeedRead = \[)[^ ]+)"), "$1<n>");
    sLog = std::regex_replace(sLog, std::regex(R"((#013 - pcap_lib_version = \[)[^\]]+)"),
                              "$1<version>");
    return sLog;
}

TEST_F(MainWindowTest, StartUpLogMatchesGolden) {
    for (const char* pszDebug : {"1", "0"}) {
        SCOPED_TRACE(std::string("Debug=") + pszDebug);
        unlink("Debuglog.txt");
        g_bDebugLogEnabled = true;
        settings["Debug"] = pszDebug;
        // The window is painted before the start-up sequence writes its first line.
        WriteSettings();
        window = new COstrelDlg(nullptr);
        bool bPainted = false;
        bool bLogAtFirstPaint = true;
        window->Tree()->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
            if (!bPainted) {
                bPainted = true;
                bLogAtFirstPaint = ReadFile("Debuglog.txt").find("#007") != std::string::npos;
            }
            event.Skip();
        });
        window->Show();
        ASSERT_TRUE(PumpUntil([this] { return window && window->IsStartedUp(); }, 10000));
        EXPECT_TRUE(bPainted);
        EXPECT_FALSE(bLogAtFirstPaint);
        std::string sGolden =
            ReadFile(std::string(OSTREL_SOURCE_DIR "/tests/ui/golden/startup_debug_") +
                     (pszDebug[0] == '1' ? "on" : "off") + ".txt");
        std::string sLog = MaskedDebugLog();
        if (const char* pszFolder = std::getenv("OSTREL_WRITE_GOLDEN")) {
            std::ofstream(std::string(pszFolder) + "/startup_debug_" +
                          (pszDebug[0] == '1' ? "on" : "off") + ".txt")
                << sLog;
        }
        EXPECT_EQ(sLog, sGolden);
        // The capture library here is 1.10 or later: no complaint about its age.
        EXPECT_EQ(sLog.find("ERR. #004"), std::string::npos);
        EXPECT_TRUE(vBoxes.empty());
        Close();
    }
}

// A write folder with less room than lMinFreeSpace: the box with both figures
// in whole MB, then the debug log ends.
TEST_F(MainWindowTest, LowDiskSpaceBoxThenNoDebugLog) {
    char cwd[1024];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string sSmall = std::string(cwd) + "/small";
    mkdir(sSmall.c_str(), 0700);
    if (mount("tmpfs", sSmall.c_str(), "tmpfs", 0, "size=4m") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs (needs root)";
    }
    // Back to the test's folder and the tmpfs gone however the test ends.
    struct Restore {
        std::string sFolder;
        std::string sMount;
        ~Restore() {
            (void)!chdir(sFolder.c_str());
            ResetLogPathsForTest();
            umount(sMount.c_str());
        }
    } restore{cwd, sSmall};
    ASSERT_EQ(chdir(sSmall.c_str()), 0);
    ResetLogPathsForTest();
    settings["lMinFreeSpace"] = "2147483647";
    Open();
    Close();
    const std::string sLog = ReadFile("Debuglog.txt");
    ASSERT_EQ(vBoxes.size(), 1u);
    EXPECT_TRUE(std::regex_match(vBoxes[0], std::regex("ERR. #003 - Not enough free hard drive "
                                                       "space\nFree space: [34] MB\nMinimum "
                                                       "required free space: 2047 MB")))
        << vBoxes[0];
    EXPECT_NE(sLog.find("#011 - Free space on write drive"), std::string::npos);
    EXPECT_EQ(sLog.find("#012"), std::string::npos);
    EXPECT_EQ(sLog.find("#008"), std::string::npos);
}

// Every way out runs the shut-down once; the file keeps the link switches. The
// window runs with its links open, in a namespace of its own.
TEST_F(MainWindowTest, EveryWayOutShutsDownOnce) {
    CNetnsRig rig{"mw"};
    OSTREL_REQUIRE_NETNS(rig);
    CNetnsScope inA(rig.A().csNamespace);
    ASSERT_TRUE(inA.Ok());
    struct Case {
        const char* pszWay;
        std::function<void(COstrelDlg*)> exit;
    } cases[] = {
        {"Exit button", [](COstrelDlg* w) { ClickButton(w->FindWindow(kIdExit)); }},
        {"Esc",
         [](COstrelDlg* w) {
             ASSERT_TRUE(FocusOn(w->Tree(), Pump));
             wxUIActionSimulator().Char(WXK_ESCAPE);
         }},
        {"menu Exit",
         [](COstrelDlg* w) {
             wxCommandEvent event(wxEVT_MENU, kIdMenuExit);
             w->GetEventHandler()->ProcessEvent(event);
         }},
        {"close event", [](COstrelDlg* w) { w->Close(); }},
        {"close during the shut-down",
         [](COstrelDlg* w) {
             w->OnExit();
             w->Close();
             w->Close(true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWay);
        settings["bEnabledBACnetIP"] = "1";
        settings["bEnabledBACnetEth"] = "1";
        settings["csSelectedDeviceName"] = "rpcap://" + rig.A().csInterface;
        unlink("Debuglog.txt");
        Open();
        ASSERT_NE(window->Engine().m_pCapture, nullptr);
        c.exit(window);
        EXPECT_TRUE(PumpUntil([this] { return !window; }, 10000));
        EXPECT_EQ(CountOf(ReadFile("Debuglog.txt"), "FYI. #008 - System shutting down"), 1);
        const std::string sSettings = ReadFile("settings.ini");
        EXPECT_NE(sSettings.find("bEnabledBACnetIP=1"), std::string::npos);
        EXPECT_NE(sSettings.find("bEnabledBACnetEth=1"), std::string::npos);
        CKelvaneCom::SetClosing(false);
    }
}

TEST_F(MainWindowTest, ProgressBarNeverCutsALongerRunShort) {
    Open();
    wxGauge* pBar = window->ProgressBar();
    struct Case {
        int iPosition;  // of a running 30,000 ms bar
        bool bRestarted;
        int iRemainingAfter;
    } cases[] = {
        {50, false, 15000},  // 15,000 ms left: the 10,000 ms start leaves it
        {80, true, 10000},   // 6,000 ms left: restarted with 10,000 ms
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iPosition);
        window->StartProgressBar(30000);
        for (int i = 0; i < c.iPosition; i++) {
            window->StepProgressBar();
        }
        window->StartProgressBar(10000);
        EXPECT_TRUE(pBar->IsShown());
        EXPECT_EQ(pBar->GetValue(), c.bRestarted ? 0 : c.iPosition);
        EXPECT_EQ(window->ProgressRemainingMs(), c.iRemainingAfter);
        window->StopProgressBar();
        EXPECT_FALSE(pBar->IsShown());
    }

    // A duration of 0 shows the bar at 0 without stepping.
    window->StartProgressBar(0);
    Pump(300);
    EXPECT_TRUE(pBar->IsShown());
    EXPECT_EQ(pBar->GetValue(), 0);
    window->StopProgressBar();

    // A 5000 ms run steps every 50 ms, hides itself after its 100th step and
    // enables the tree again.
    window->EnableTree(false);
    window->StartProgressBar(5000);
    ASSERT_TRUE(PumpUntil([&] { return !pBar->IsShown(); }, 30000));
    EXPECT_EQ(window->m_TimerTicks[kTimerProgress], 100);
    EXPECT_TRUE(window->Tree()->IsEnabled());
}

// The tree filled through the engine's reports, and what the mouse does on it.
class MainWindowTreeTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Open();
        // Each recorded first, as the engine does, then reported to the window.
        const uint8_t ip[4] = {198, 51, 100, 7};
        CBACnetDeviceList& list = window->Engine().m_DeviceList;
        pDevice = list.RecordDevice(12, 0, NetworkType::kIP, ip, nullptr, nullptr, 0);
        ASSERT_NE(pDevice, nullptr);
        window->AddDevice(12, 0, NetworkType::kIP, ip, nullptr, nullptr, 0);
        const std::string sName =
            "K\xfc"
            "che";  // Latin-1
        pDevice->SetProperty(77, sName);
        window->AddProperty(pDevice, nullptr, 77, sName);
        pElement = CBACnetDeviceList::RecordElement(pDevice, 0, 3);
        ASSERT_NE(pElement, nullptr);
        element = window->AddElement(pDevice, 0, 3);
        ASSERT_NE(element, nullptr);
        pElement->SetProperty(85, "21.500000");
        presentValue = window->AddProperty(pDevice, pElement, 85, "21.500000");
        ASSERT_NE(presentValue, nullptr);
        network = Tree().GetParentItem(Tree().GetParentItem(element));
        Pump(100);
    }

    TreeItem Find(TreeItem parent, const std::string& sKey) {
        return window->DeviceTree().FindTreeItem(Tree().GetChildItem(parent), sKey);
    }

    CBACnetDevice* pDevice = nullptr;
    CBACnetElement* pElement = nullptr;
    TreeItem network = nullptr;
    TreeItem element = nullptr;
    TreeItem presentValue = nullptr;
};

TEST_F(MainWindowTreeTest, LatinOneNameShownAndFoundAgain) {
    TreeItem device = Tree().GetParentItem(element);
    EXPECT_EQ(window->Tree()->GetItemText(wxTreeItemId(device)),
              wxString::FromUTF8("Device 12 - Küche"));
    EXPECT_EQ(Find(network, "Device 12"), device);
    Tree().SelectItem(device);
    EXPECT_EQ(window->DeviceTree().GetSelectedDevice(), pDevice);
}

TEST_F(MainWindowTreeTest, RightClickOffersWhatTheItemTakes) {
    std::vector<std::string> vOffered;
    window->m_ShowTreePopup = [&](wxMenu& menu, wxPoint) {
        for (wxMenuItem* pItem : menu.GetMenuItems()) {
            vOffered.push_back(pItem->IsSeparator() ? "-"
                                                    : pItem->GetItemLabelText().ToStdString());
        }
    };
    struct Case {
        TreeItem item;
        std::vector<std::string> vExpected;
    } cases[] = {
        {network, {"Refresh"}},
        {element, {"Refresh"}},
        {presentValue, {"Refresh", "-", "Write", "Add to monitor list"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Tree().GetItemText(c.item));
        vOffered.clear();
        ClickAt(window->Tree(), ItemPoint(c.item), wxMOUSE_BTN_RIGHT);
        ASSERT_TRUE(PumpUntil([&] { return !vOffered.empty(); }));
        EXPECT_EQ(vOffered, c.vExpected);
        EXPECT_EQ(Tree().GetSelectedItem(), c.item);
    }
}

// Shift+F10 and the Menu key open the popup of the selected item, as the right
// click does.
TEST_F(MainWindowTreeTest, KeyboardOpensTheTreePopup) {
    int iShown = 0;
    std::string sFirst;
    window->m_ShowTreePopup = [&](wxMenu& menu, wxPoint) {
        iShown++;
        sFirst = menu.FindItemByPosition(0)->GetItemLabelText().ToStdString();
    };
    const struct {
        const char* pszKey;
        int iKey;
        int iModifiers;
    } keys[] = {{"Shift+F10", WXK_F10, wxMOD_SHIFT},
                {"Menu", WXK_MENU, wxMOD_NONE}};  // the simulator sends the Menu key for WXK_MENU
    for (const auto& key : keys) {
        SCOPED_TRACE(key.pszKey);
        Tree().SelectItem(presentValue);
        ASSERT_TRUE(FocusOn(window->Tree(), Pump));
        const int iBefore = iShown;
        wxUIActionSimulator().Char(key.iKey, key.iModifiers);
        ASSERT_TRUE(PumpUntil([&] { return iShown > iBefore; }));
        Pump(200);
        EXPECT_EQ(iShown, iBefore + 1);  // once per key
        EXPECT_EQ(sFirst, "Refresh");
        EXPECT_EQ(Tree().GetSelectedItem(), presentValue);
    }
}

TEST_F(MainWindowTreeTest, DoubleClickOnANoteOpensItsMessageDespiteItsFlag) {
    g_Options.HideFYIMessage[338] = true;
    window->AddFYINote(nullptr, 338);
    TreeItem note = window->DeviceTree().FindFYINote(nullptr, 338);
    ASSERT_NE(note, nullptr);
    CFYIBoxAnswerer answerer(CLockingFYIMessageBox::kOKButtonID);
    ClickAt(window->Tree(), ItemPoint(note), wxMOUSE_BTN_LEFT, true);
    ASSERT_TRUE(PumpUntil([&] { return !answerer.m_vSeen.empty(); }));
    EXPECT_EQ(answerer.m_vSeen, std::vector<int>{338});
}

// Enter does what the double click does on the current row: on the link root
// and on the network row no device is selected, so nothing is read; on a
// value row, which has nothing to expand, its element is read. No box opens
// and the window stays.
TEST_F(MainWindowTreeTest, EnterOnARowReadsWhatTheDoubleClickReads) {
    CFYIBoxAnswerer answerer(CLockingFYIMessageBox::kOKButtonID);
    // Set after what the key queued has run: queued at the tree's activation,
    // which follows the key's own handling.
    bool bThrough = false;
    window->Tree()->Bind(wxEVT_TREE_ITEM_ACTIVATED, [&](wxTreeEvent& event) {
        window->CallAfter([&] { bThrough = true; });
        event.Skip();
    });
    const struct {
        TreeItem row;
        bool bReads;
    } cases[] = {
        {Tree().GetParentItem(network), false},
        {network, false},
        {presentValue, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Tree().GetItemText(c.row));
        // All shown, so that selecting the row expands nothing (an expansion
        // reads its item).
        window->ExpandAllItemsInBACnetTree(nullptr);
        Tree().SelectItem(c.row);
        ASSERT_TRUE(FocusOn(window->Tree(), Pump));
        ASSERT_EQ(Tree().GetSelectedItem(), c.row);
        const uint8_t cNextInvokeID = window->Engine().m_InvokeTable.cNextInvokeID;
        bThrough = false;
        wxUIActionSimulator().Char(WXK_RETURN);
        ASSERT_TRUE(PumpUntil([&] { return bThrough; }));
        ASSERT_TRUE(window);
        EXPECT_FALSE(window->IsShutDownStarted());
        EXPECT_EQ(window->Engine().m_InvokeTable.cNextInvokeID != cNextInvokeID, c.bReads);
    }
    EXPECT_TRUE(answerer.m_vSeen.empty());
    EXPECT_TRUE(vBoxes.empty());
}

// A user's expansion selects and reads its item; the report's expansion of the
// whole tree does neither.
TEST_F(MainWindowTreeTest, ExpandAllReadsNothing) {
    ASSERT_FALSE(window->Tree()->IsExpanded(wxTreeItemId(element)));
    ASSERT_EQ(Tree().GetSelectedItem(), nullptr);
    const uint8_t cNextInvokeID = window->Engine().m_InvokeTable.cNextInvokeID;
    window->ExpandAllItemsInBACnetTree(nullptr);
    Pump(200);
    EXPECT_TRUE(window->Tree()->IsExpanded(wxTreeItemId(element)));
    EXPECT_EQ(Tree().GetSelectedItem(), nullptr);
    EXPECT_EQ(window->Engine().m_InvokeTable.cNextInvokeID, cNextInvokeID);
}

// Expanding from the keyboard reads the expanding item, wherever the pointer rests.
TEST_F(MainWindowTreeTest, KeyboardExpansionSelectsTheExpandingItem) {
    window->Tree()->Collapse(wxTreeItemId(element));
    Tree().SelectItem(element);
    ASSERT_TRUE(FocusOn(window->Tree(), Pump));
    ASSERT_TRUE(PointAt(window->Tree(), Pump, ItemPoint(network)));
    wxUIActionSimulator().Char(WXK_RIGHT);
    ASSERT_TRUE(PumpUntil([&] { return window->Tree()->IsExpanded(wxTreeItemId(element)); }));
    EXPECT_TRUE(PumpUntil([&] { return Tree().GetSelectedItem() == element; }));
}

TEST_F(MainWindowTreeTest, AddToMonitorListOnPresentValueAddsANoDataRow) {
    ClickAt(window->Tree(), ItemPoint(presentValue));
    ASSERT_TRUE(PumpUntil([&] { return Tree().GetSelectedItem() == presentValue; }));
    wxCommandEvent event(wxEVT_MENU, kIdTreeAddToMonitor);
    window->GetEventHandler()->ProcessEvent(event);
    CBACnetDevice* pPoint = window->m_MonitorList.m_PointList.FindDevice(12, 0, NetworkType::kIP);
    ASSERT_NE(pPoint, nullptr);
    ASSERT_EQ(pPoint->vElements.size(), 1u);
    int iRow = window->m_MonitorList.FindRow(pPoint, pPoint->vElements[0].get());
    ASSERT_GE(iRow, 0);
    EXPECT_EQ(window->m_MonitorList.CellText(iRow, kMonitorFixedColumns), "No-Data");
    // The table is shown and polled.
    EXPECT_EQ(window->GetVisibleMonitorTable(), &window->m_MonitorList);
}

TEST_F(MainWindowTest, RefreshWithLinksOffShowsItsMessageDespiteTheFlag) {
    settings["LockingFYIMessageBox_339"] = "1";
    Open();
    CFYIBoxAnswerer answerer(CLockingFYIMessageBox::kOKButtonID);
    ClickButton(window->FindWindow(kIdRefresh));
    ASSERT_TRUE(PumpUntil([&] { return !answerer.m_vSeen.empty(); }));
    EXPECT_EQ(answerer.m_vSeen, std::vector<int>{339});
}

TEST_F(MainWindowTest, UpdatesButtonReportsEachOutcome) {
    Open();
    std::vector<std::string> vOpened;
    SetShellOpenFunction([&](const std::string& csTarget) { vOpened.push_back(csTarget); });
    CKelvaneCom::SetTimeouts(500, 2000);
    struct Case {
        CTestHttpServer::Mode mode;
        const char* pszReply;
        int iAnswer;
        int iText;
        bool bOpensInstaller;
    } cases[] = {
        {CTestHttpServer::Mode::kAnswer, "PASS", IDOK, 211, false},
        {CTestHttpServer::Mode::kAnswer, "UPDATE", IDYES, 286, true},
        {CTestHttpServer::Mode::kAnswer, "UPDATE", IDNO, 286, false},
        {CTestHttpServer::Mode::kRefuse, "", IDOK, 312, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iText);
        const std::string sReply = c.pszReply;
        CTestHttpServer server(c.mode,
                               [sReply](const RecordedRequest&) { return TestReply{sReply}; });
        CKelvaneCom::SetHost(server.Url());
        vBoxes.clear();
        vOpened.clear();
        iYesNoAnswer = c.iAnswer;
        ClickButton(window->FindWindow(kIdUpdates));
        ASSERT_TRUE(PumpUntil([&] { return !vBoxes.empty(); }, 10000));
        EXPECT_EQ(vBoxes, std::vector<std::string>{LoadResString(c.iText)});
        EXPECT_EQ(vOpened.size(), c.bOpensInstaller ? 1u : 0u);
        if (c.bOpensInstaller) {
            EXPECT_EQ(vOpened[0], server.Url() + "files/resources/Installer_Ostrel.exe");
        }
    }
}

// Timer 4: silent when the check fails; a newer version is asked about once
// while its question is still open, though the check keeps running under it.
TEST_F(MainWindowTest, AutomaticUpdateCheckIsSilentOnFailureAndAsksOnce) {
    settings["AutoUpdate"] = "1";
    settings["AutoUpdateTime"] = "50";
    Open();
    CKelvaneCom::SetTimeouts(500, 2000);
    // The check re-arms itself a minute ahead at least: after each of its ticks
    // the test arms it again at once.
    int iSeen = -1;
    wxTimer rearm;
    rearm.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (window && window->m_TimerTicks[kTimerUpdateCheck] != iSeen) {
            iSeen = window->m_TimerTicks[kTimerUpdateCheck];
            window->SetTimer(kTimerUpdateCheck, 10);
        }
    });
    rearm.Start(20);
    {
        CTestHttpServer server(CTestHttpServer::Mode::kRefuse);
        CKelvaneCom::SetHost(server.Url());
        window->SetTimer(kTimerUpdateCheck, 10);
        const int iTicks = window->m_TimerTicks[kTimerUpdateCheck];
        ASSERT_TRUE(
            PumpUntil([&] { return window->m_TimerTicks[kTimerUpdateCheck] >= iTicks + 3; }));
        EXPECT_TRUE(vBoxes.empty());
    }
    // One check runs alone (the program's checks are a minute apart, so none
    // waits across the next): re-armed during its wait, a second check would
    // run inside it and the first, answered later, would ask again.
    rearm.Stop();
    CTestHttpServer server(CTestHttpServer::Mode::kAnswer,
                           [](const RecordedRequest&) { return TestReply{"UPDATE"}; });
    CKelvaneCom::SetHost(server.Url());
    int iChecksWhileOpen = 0;
    SetMessageBoxSink([&](const std::string& text, int) {
        vBoxes.push_back(text);
        // The question stays open while further checks run.
        const size_t iBefore = server.Requests().size();
        rearm.Start(20);
        PumpUntil([&] { return server.Requests().size() >= iBefore + 2; });
        iChecksWhileOpen = static_cast<int>(server.Requests().size() - iBefore);
        rearm.Stop();
        window->KillTimer(kTimerUpdateCheck);
        return IDNO;
    });
    window->SetTimer(kTimerUpdateCheck, 10);
    ASSERT_TRUE(PumpUntil([&] { return !vBoxes.empty(); }));
    Pump(300);
    EXPECT_GE(iChecksWhileOpen, 2);
    EXPECT_EQ(vBoxes, std::vector<std::string>{LoadResString(286)});
}

// points_list.xml loads quietly at start: its points are in the table; a file
// that cannot be read shows nothing and leaves the table new, nested as deep as
// it is behind a reference that swallows a quote.
TEST_F(MainWindowTest, PointsListLoadsQuietlyAtStart) {
    auto hidden = [](int iLevels) {
        std::string sText = "<object_list b='&#x' q=\" x;'>";
        for (int i = 0; i < iLevels; i++)
            sText += "<point>";
        return sText;
    };
    const struct {
        std::string sText;
        size_t iRows;
    } cases[] = {
        {ReadFile(OSTREL_SOURCE_DIR "/tests/monitor/golden/ip.xml"), 3},
        {"<object_list><properties></propertie></object_list>", 0},
        {hidden(300), 0},
        {hidden(1000000), 0},
    };
    for (const auto& c : cases) {
        std::ofstream("points_list.xml") << c.sText;
        Open();
        EXPECT_EQ(window->m_MonitorList.RowCount(), c.iRows);
        EXPECT_TRUE(vBoxes.empty());
        EXPECT_EQ(window->GetVisibleMonitorTable(), nullptr);  // hidden: not polled
        ClickButton(window->FindWindow(kIdMonitor));
        ASSERT_TRUE(PumpUntil([&] { return window->GetVisibleMonitorTable() != nullptr; }));
        Close();
    }
    unlink("points_list.xml");
}

// The work area of the screen the tests run on.
wxRect ScreenArea() {
    return wxDisplay(0u).GetClientArea();
}

// The window's client area where the display shows it (the toolkit's record
// of a top-level window's place lags behind the window manager's moves).
wxRect OnScreen(wxWindow* pWindow) {
    return wxRect(pWindow->ClientToScreen(wxPoint(0, 0)), pWindow->GetClientSize());
}

void ExpectCentredOn(const wxRect& inner, const wxRect& outer) {
    const wxPoint offset =
        (inner.GetPosition() + inner.GetSize() / 2) - (outer.GetPosition() + outer.GetSize() / 2);
    // Within the difference of the window manager's frames.
    EXPECT_LE(std::abs(offset.x), 4) << inner << " on " << outer;
    EXPECT_LE(std::abs(offset.y), 30) << inner << " on " << outer;
}

TEST_F(MainWindowTest, OpensCentredWhollyOnTheScreenAndTheMonitorTableSparesTheButtons) {
    Open();
    WaitUntilPlaced(window);
    const wxRect rect = OnScreen(window);
    EXPECT_TRUE(ScreenArea().Contains(rect)) << rect << " on " << ScreenArea();
    ExpectCentredOn(rect, ScreenArea());
    SaveScreenshot("main_window_placed");

    ClickButton(window->FindWindow(kIdMonitor));
    ASSERT_NE(window->m_pMonitorListDlg, nullptr);
    WaitUntilPlaced(window->m_pMonitorListDlg);
    const wxRect table = OnScreen(window->m_pMonitorListDlg);
    EXPECT_TRUE(ScreenArea().Contains(table)) << table;
    for (int iID : {kIdRefresh, kIdReport, kIdMonitor, kIdNetwork, kIdSettings, kIdUpdates,
                    kIdAbout, kIdExit}) {
        EXPECT_FALSE(table.Intersects(window->FindWindow(iID)->GetScreenRect())) << iID;
    }
}

// The FYI box of Report, answered by Esc: its place and size, on a fresh window
// and once the monitor table was shown and hidden again.
TEST_F(MainWindowTest, BoxesCentredOnTheWindowAndSizedToTheirText) {
    Open();
    WaitUntilPlaced(window);
    std::vector<wxRect> vBoxes;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        CLockingFYIMessageBox* pBox = FindFYIBox();
        if (pBox == nullptr) {
            return;
        }
        timer.Stop();
        WaitUntilPlaced(pBox);
        vBoxes.push_back(OnScreen(pBox));
        if (vBoxes.size() == 2) {
            SaveScreenshot("report_box_after_monitor_table");
        }
        // Every line of the message shows: the text needs no scrolling.
        auto* pText =
            dynamic_cast<wxTextCtrl*>(pBox->FindWindow(CLockingFYIMessageBox::kMessageID));
        ASSERT_NE(pText, nullptr);
        const int iLines = pText->GetNumberOfLines();
        const int iLine = pText->GetCharHeight();
        EXPECT_GE(pText->GetClientSize().y, iLines * iLine) << iLines << " lines";
        pBox->SetFocus();
        wxUIActionSimulator().Char(WXK_ESCAPE);
    });
    timer.Start(50);
    ClickButton(window->FindWindow(kIdReport));
    ASSERT_TRUE(PumpUntil([&] { return vBoxes.size() == 1 && !FindFYIBox(); }, 10000));

    ClickButton(window->FindWindow(kIdMonitor));
    WaitUntilPlaced(window->m_pMonitorListDlg);
    window->m_pMonitorListDlg->Close();
    ASSERT_TRUE(PumpUntil([&] { return !window->m_pMonitorListDlg->IsShown(); }));
    window->Raise();
    Pump(200);
    timer.Start(50);
    ClickButton(window->FindWindow(kIdReport));
    ASSERT_TRUE(PumpUntil([&] { return vBoxes.size() == 2 && !FindFYIBox(); }, 10000));
    for (const wxRect& box : vBoxes) {
        ExpectCentredOn(box, OnScreen(window));
    }
    EXPECT_EQ(vBoxes[1].GetSize(), vBoxes[0].GetSize());

    // A message box with one long line wraps it.
    SetMessageBoxSink(ShowWxMessageBox);
    wxRect messageBox;
    wxTimer answer;
    answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* pDialog = dynamic_cast<wxGenericMessageDialog*>(w);
            if (pDialog && pDialog->IsModal() && pDialog->IsShownOnScreen()) {
                answer.Stop();
                WaitUntilPlaced(pDialog);
                messageBox = OnScreen(pDialog);
                ClickButton(pDialog->FindWindow(wxID_OK));
                return;
            }
        }
    });
    answer.Start(50);
    std::string sLong;
    for (int i = 0; i < 40; i++) {
        sLong += "The feedback could not be sent to the server. ";
    }
    MessageAndLog("%s", sLong.c_str());
    answer.Stop();
    EXPECT_LE(messageBox.width, ScreenArea().width * 2 / 3) << messageBox;
    EXPECT_TRUE(ScreenArea().Contains(messageBox)) << messageBox;
    ExpectCentredOn(messageBox, OnScreen(window));
}

// Starts what raises a box of type T and runs inBox from the box's own loop
// once the window manager has placed it; inBox closes the box.
template <typename T>
void WithNextBox(const std::function<void()>& raise, const std::function<void(T*)>& inBox) {
    bool bDone = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        T* pBox = ShownBox<T>();
        if (pBox == nullptr) {
            return;
        }
        timer.Stop();
        WaitUntilPlaced(pBox);
        inBox(pBox);
        bDone = true;
        if (::testing::Test::HasFailure()) {
            pBox->EndModal(wxID_CANCEL);  // not left open over the next tests
        }
    });
    timer.Start(50);
    raise();
    EXPECT_TRUE(PumpUntil([&] { return bDone && ShownBox<T>() == nullptr; }));
}

unsigned long XWindow(wxWindow* pWindow) {
    return XWindowOf(pWindow->GetHandle());
}

// A point of the window's client area outside the rectangles given.
wxPoint PointOutside(wxWindow* pWindow, const std::vector<wxRect>& vAvoid) {
    const wxRect area = OnScreen(pWindow);
    for (const wxPoint& corner : {wxPoint(12, area.height - 12), wxPoint(area.width - 12, 12),
                                  wxPoint(area.width - 12, area.height - 12), wxPoint(12, 12)}) {
        const bool bFree = std::none_of(vAvoid.begin(), vAvoid.end(), [&](const wxRect& r) {
            return r.Contains(area.GetPosition() + corner);
        });
        if (bFree) {
            return corner;
        }
    }
    ADD_FAILURE() << "every corner of " << area << " is covered";
    return wxPoint(12, 12);
}

// A click on a window whose box is open, as a user makes it: the window
// manager raises the window clicked (above the cover, another program's window
// raised first: the box blocks every window of this one), and the box must
// stay above it.
void ExpectBoxStaysAboveAfterAClickOn(wxWindow* pBox, wxWindow* pOwner, wxWindow* pClicked,
                                      CForeignWindow& cover) {
    const unsigned long xBox = XWindow(pBox);
    const unsigned long xOwner = XWindow(pOwner);
    const unsigned long xCover = cover.Id();
    EXPECT_EQ(TransientFor(xBox), xOwner);
    ASSERT_TRUE(PumpUntil([&] {
        cover.Activate();
        Pump(50);
        return StackedAbove(xCover, xOwner) && StackedAbove(xCover, xBox);
    }));
    const std::array<int, 4> area = cover.ScreenArea();
    ClickIn(pClicked, Pump,
            PointOutside(pClicked,
                         {pBox->GetScreenRect(), wxRect(area[0], area[1], area[2], area[3])}));
    ASSERT_TRUE(PumpUntil([&] { return StackedAbove(xOwner, xCover); }));
    EXPECT_TRUE(StackedAbove(xBox, xOwner));
    ExpectCentredOn(OnScreen(pBox), OnScreen(pOwner));
}

// A box belongs to the window that raised it: the monitor table's box stays
// above the table when the table is clicked, and so does the main window's.
TEST_F(MainWindowTest, BoxesStayAboveTheWindowThatRaisedThem) {
    Open();
    SetMessageBoxSink(ShowWxMessageBox);
    CForeignWindow cover(0, 0, 160, 90);
    ClickButton(window->FindWindow(kIdMonitor));
    CMonitorListDlg* pTable = window->m_pMonitorListDlg;
    ASSERT_NE(pTable, nullptr);
    WaitUntilPlaced(pTable);

    // Remove with no row selected: message 923.
    WithNextBox<wxGenericMessageDialog>(
        [&] { ClickButton(pTable->FindWindow(CMonitorListDlg::kRemoveID)); },
        [&](wxGenericMessageDialog* pBox) {
            ExpectBoxStaysAboveAfterAClickOn(pBox, pTable, &pTable->List(), cover);
            SaveScreenshot("box_above_monitor_table");
            ClickButton(pBox->FindWindow(wxID_OK));
        });

    // Report from the main window: its FYI box.
    ClickButton(pTable->FindWindow(wxID_OK));
    ASSERT_TRUE(PumpUntil([&] { return !pTable->IsShown(); }));
    WithNextBox<CLockingFYIMessageBox>([&] { ClickButton(window->FindWindow(kIdReport)); },
                                       [&](CLockingFYIMessageBox* pBox) {
                                           ExpectBoxStaysAboveAfterAClickOn(pBox, window,
                                                                            window->Tree(), cover);
                                           pBox->SetFocus();
                                           wxUIActionSimulator().Char(WXK_ESCAPE);
                                       });
}

// Drags the window by its title bar with the pointer, as a user moves it: the
// window manager moves it by the distance given.
void DragByTitleBar(wxWindow* pWindow, const wxPoint& distance) {
    const wxRect client = OnScreen(pWindow);
    const wxPoint grab(client.x + client.width / 2, client.y - 8);
    wxUIActionSimulator sim;
    auto pointerAt = [&](const wxPoint& at) {
        sim.MouseMove(at);
        return PumpUntil([&] { return wxGetMousePosition() == at; });
    };
    ASSERT_TRUE(pointerAt(grab));
    sim.MouseDown();
    for (int i = 1; i <= 8; i++) {
        ASSERT_TRUE(pointerAt(grab + wxPoint(distance.x * i / 8, distance.y * i / 8)));
    }
    sim.MouseUp();
}

// The sheet and a box, dragged by the user as soon as they show, stay where
// the user put them: only the window manager's own placement is corrected.
TEST_F(MainWindowTest, AWindowDraggedAsSoonAsItShowsStaysWhereTheUserPutIt) {
    Open();
    auto dragAndCheck = [](wxWindow* pWindow) {
        const wxRect placed = OnScreen(pWindow);
        DragByTitleBar(pWindow, wxPoint(-150, -40));
        ASSERT_TRUE(
            PumpUntil([&] { return OnScreen(pWindow).GetPosition() != placed.GetPosition(); }));
        WaitUntilPlaced(pWindow);
        const wxRect moved = OnScreen(pWindow);
        EXPECT_NEAR(moved.x, placed.x - 150, 2) << moved;
        EXPECT_NEAR(moved.y, placed.y - 40, 2) << moved;
    };
    WithNextBox<CSettingsSheet>([&] { ClickButton(window->FindWindow(kIdSettings)); },
                                [&](CSettingsSheet* pSheet) {
                                    dragAndCheck(pSheet);
                                    ClickButton(pSheet->FindWindow(wxID_CANCEL));
                                });
    WithNextBox<CLockingFYIMessageBox>([&] { ClickButton(window->FindWindow(kIdReport)); },
                                       [&](CLockingFYIMessageBox* pBox) {
                                           dragAndCheck(pBox);
                                           pBox->SetFocus();
                                           wxUIActionSimulator().Char(WXK_ESCAPE);
                                       });
}

// The monitor table is placed beside or below the main window when it first
// shows; moved by the user, closed and shown again, it comes back where the
// user left it.
TEST_F(MainWindowTest, MonitorTableShowsAgainWhereTheUserLeftIt) {
    Open();
    ClickButton(window->FindWindow(kIdMonitor));
    CMonitorListDlg* pTable = window->m_pMonitorListDlg;
    ASSERT_NE(pTable, nullptr);
    WaitUntilPlaced(pTable);
    const wxRect placed = OnScreen(pTable);
    // Its frame's corner to 40,40.
    DragByTitleBar(pTable, wxPoint(40, 40) - pTable->GetScreenRect().GetPosition());
    ASSERT_TRUE(PumpUntil([&] { return OnScreen(pTable).GetPosition() != placed.GetPosition(); }));
    WaitUntilPlaced(pTable);
    const wxRect moved = OnScreen(pTable);
    EXPECT_LT(moved.x, 100) << moved;
    EXPECT_LT(moved.y, 100) << moved;

    ClickButton(pTable->FindWindow(wxID_OK));
    ASSERT_TRUE(PumpUntil([&] { return !pTable->IsShown(); }));
    ClickButton(window->FindWindow(kIdMonitor));
    WaitUntilPlaced(pTable);
    EXPECT_EQ(OnScreen(pTable), moved) << "placed at first " << placed;
}

// The banner keeps its own size in the maximized window, centred on its
// colour: every opaque pixel of the picture shows as it is, and the area's
// sides show the colour.
TEST_F(MainWindowTest, BannerAtItsOwnSizeCentredWhenMaximized) {
    Open();
    window->Maximize();
    wxWindow* pLogo = window->FindWindow(kIdLogo);
    ASSERT_TRUE(PumpUntil([&] { return OnScreen(pLogo).width > ScreenArea().width * 3 / 4; }));
    WaitUntilPlaced(window);
    Pump(200);
    SaveScreenshot("main_window_maximized");

    const wxImage picture = LoadBitmapResource(135).ConvertToImage();
    const wxRect area = OnScreen(pLogo);
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(CaptureScreen(area.x, area.y, area.width, area.height, rgb));
    auto shown = [&](int x, int y) {
        const unsigned char* p = &rgb[3 * (size_t(y) * area.width + x)];
        return wxColour(p[0], p[1], p[2]);
    };
    const wxPoint origin((area.width - picture.GetWidth()) / 2,
                         (area.height - picture.GetHeight()) / 2);
    int iOpaque = 0;
    int iDiffering = 0;
    for (int y = 0; y < picture.GetHeight(); y++) {
        for (int x = 0; x < picture.GetWidth(); x++) {
            if (picture.HasAlpha() && picture.GetAlpha(x, y) != 255) {
                continue;
            }
            iOpaque++;
            const wxColour expected(picture.GetRed(x, y), picture.GetGreen(x, y),
                                    picture.GetBlue(x, y));
            iDiffering += shown(origin.x + x, origin.y + y) != expected;
        }
    }
    EXPECT_GT(iOpaque, picture.GetWidth() * picture.GetHeight() / 2);
    EXPECT_EQ(iDiffering, 0) << "of " << iOpaque << " opaque pixels";
    for (const wxPoint& side :
         {wxPoint(2, area.height / 2), wxPoint(area.width - 3, area.height / 2),
          wxPoint(origin.x - 2, area.height / 2)}) {
        EXPECT_EQ(shown(side.x, side.y).GetAsString(wxC2S_HTML_SYNTAX), "#1E4478")
            << side.x << "," << side.y;
    }
}

// Esc closes an open menu and nothing else; on the window it still shuts down.
TEST_F(MainWindowTest, EscOnAnOpenMenuClosesOnlyTheMenu) {
    Open();
    WaitUntilPlaced(window);
    int iOpened = 0;
    int iClosed = 0;
    window->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        iOpened++;
        event.Skip();
    });
    window->Bind(wxEVT_MENU_CLOSE, [&](wxMenuEvent& event) {
        iClosed++;
        event.Skip();
    });
    const struct {
        const char* pszWay;
        std::function<void()> open;
    } ways[] = {
        {"F10", [] { wxUIActionSimulator().Char(WXK_F10); }},
        {"click",
         [this] {
             wxMenuBar* pBar = window->GetMenuBar();
             ClickAt(pBar, wxPoint(20, pBar->GetClientSize().y / 2));
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.pszWay);
        ASSERT_TRUE(FocusOn(window->Tree(), Pump));
        const int iOpenedBefore = iOpened;
        way.open();
        ASSERT_TRUE(PumpUntil([&] { return iOpened > iOpenedBefore; }));
        Pump(200);
        wxUIActionSimulator().Char(WXK_ESCAPE);
        ASSERT_TRUE(PumpUntil([&] { return iClosed == iOpened; }));
        Pump(500);
        ASSERT_TRUE(window);
        EXPECT_FALSE(window->IsShutDownStarted());
    }
    ASSERT_TRUE(FocusOn(window->Tree(), Pump));
    wxUIActionSimulator().Char(WXK_ESCAPE);
    EXPECT_TRUE(PumpUntil([this] { return !window; }, 10000));
}

// Timer 4 is re-armed at a minute at least, however small AutoUpdateTime is.
TEST_F(MainWindowTest, UpdateCheckNeverRunsMoreThanOnceAMinute) {
    settings["AutoUpdateTime"] = "0";
    Open();
    window->SetTimer(kTimerUpdateCheck, 1);
    const int iTicks = window->m_TimerTicks[kTimerUpdateCheck];
    ASSERT_TRUE(PumpUntil([&] { return window->m_TimerTicks[kTimerUpdateCheck] > iTicks; }));
    Pump(1000);
    EXPECT_EQ(window->m_TimerTicks[kTimerUpdateCheck], iTicks + 1);
}

// The start-up takes the MS/TP timings as the command-line driver does: a
// negative value gives the setting's default, not 0 (a node that claims the
// token at once) nor four billion milliseconds.
TEST_F(MainWindowTest, NegativeMSTPTimingsStartAsTheirDefaults) {
    settings["MSTP_Tslot"] = "-1";
    settings["MSTP_Tno_token"] = "-5";
    settings["MSTP_Nmax_info_frames"] = "-1";
    settings["MSTP_Tturnaround"] = "40";
    Open();
    EXPECT_EQ(g_MSTPStack.Tslot, 10u);
    EXPECT_EQ(g_MSTPStack.Tno_token, 500u);
    EXPECT_EQ(g_MSTPStack.Nmax_info_frames, 1u);
    EXPECT_EQ(g_MSTPStack.Tturnaround, 40u);
}

// Nothing the toolkit complains about while the window starts and draws.
TEST_F(MainWindowTest, StartPrintsNoToolkitWarnings) {
    std::fflush(stderr);
    const int iSaved = dup(2);
    const int iFile = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(iFile, 0);
    dup2(iFile, 2);
    close(iFile);
    Open();
    WaitUntilPlaced(window);
    Pump(300);
    std::fflush(stderr);
    dup2(iSaved, 2);
    close(iSaved);
    const std::string sErrors = ReadFile("stderr.txt");
    EXPECT_EQ(sErrors.find("CRITICAL"), std::string::npos) << sErrors;
    EXPECT_EQ(sErrors.find("Gtk-WARNING"), std::string::npos) << sErrors;
}

}  // namespace
