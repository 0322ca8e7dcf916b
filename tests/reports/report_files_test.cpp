// The report's files: byte-exact pages against golden files, the text rules,
// well-formed XML, the clean-up on hostile folders and failed writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "core/logging.h"
#include "platform/shell_open.h"
#include "report_fixture.h"
#include "reports/reports.h"

namespace fs = std::filesystem;

namespace {

// Golden sets live under this directory in the source tree, one subdirectory per set.
const char* const kGoldenDir = OSTREL_SOURCE_DIR "/tests/reports/golden/";

class ReportFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetReportClockForTest(&FixedReportClock);
        SetShellOpenFunction([this](const std::string& sTarget) { vOpened.push_back(sTarget); });
        fs::create_directory("reports");
    }
    void TearDown() override {
        SetReportClockForTest(nullptr);
        SetShellOpenFunction(nullptr);
    }

    // Every file of reports/ against golden/<set>/ (OSTREL_UPDATE_GOLDEN=1 rewrites them).
    void ExpectGolden(const std::string& sSet) {
        const std::string sDir = kGoldenDir + sSet + "/";
        std::set<std::string> written, golden;
        for (const auto& entry : fs::directory_iterator("reports")) {
            written.insert(entry.path().filename().string());
        }
        // With OSTREL_UPDATE_GOLDEN set, the set is replaced by the files just written, so the
        // checks that follow pass trivially on that run.
        if (getenv("OSTREL_UPDATE_GOLDEN")) {
            fs::remove_all(sDir);
            fs::create_directories(sDir);
            for (const std::string& sName : written) {
                fs::copy_file("reports/" + sName, sDir + sName);
            }
        }
        for (const auto& entry : fs::directory_iterator(sDir)) {
            golden.insert(entry.path().filename().string());
        }
        // Names are compared as sets first, so an extra or missing file fails the test even if
        // every shared file matches.
        EXPECT_EQ(written, golden);
        for (const std::string& sName : golden) {
            // Contents are compared byte for byte, and ReadWhole opens files in binary, so CRLF
            // line endings count.
            EXPECT_EQ(ReadWhole("reports/" + sName), ReadWhole(sDir + sName)) << sName;
        }
    }

    std::vector<std::string> vOpened;
};

TEST_F(ReportFilesTest, FixtureMatchesGoldenFiles) {
    CBACnetDeviceList list;
    BuildReportFixture(list);
    ASSERT_TRUE(CreateReports(&list));
    ExpectGolden("fixture");
    // There must be exactly one shell open, for the absolute index path.
    ASSERT_EQ(vOpened.size(), 1u);
    EXPECT_EQ(vOpened[0], fs::current_path().string() + "/reports/index.htm");
}

TEST_F(ReportFilesTest, EmptyListMatchesGoldenFiles) {
    CBACnetDeviceList list;
    ASSERT_TRUE(CreateReports(&list));
    ExpectGolden("empty");
    // With no devices, the XML holds only FYI 324, with CRLF line endings and a tab indent.
    EXPECT_EQ(ReadWhole("reports/BACnet.xml"),
              "<node>\r\n\t<FYI id='324'>No BACnet devices detected</FYI>\r\n</node>\r\n");
}

TEST_F(ReportFilesTest, HeaderShowsTheLocalTimeOfWritingMonthFirst) {
    // FixedReportClock is 2007-02-03 09:05 New York time, so the header must show 02/03/2007
    // 09:05.
    ASSERT_TRUE(WriteReportHeader("reports/page.htm", "T"));
    EXPECT_NE(ReadWhole("reports/page.htm")
                  .find("<b>Last Updated:</b> <i>02/03/2007 09:05 </i></div>\r\n</p>\r\n"),
              std::string::npos);
}

TEST_F(ReportFilesTest, IndexWarnsFromElevenDevicesAndObjects) {
    struct Case {
        int iDevices, iObjectsEach;
        bool bWarning;
    };
    // The warning starts when devices plus objects reach 11. Ten devices give no warning and 11
    // do. Two devices with 4 objects each make 10 and give none, while 1 device with 10 objects
    // makes 11 and warns.
    const Case cases[] = {{10, 0, false}, {11, 0, true}, {2, 4, false}, {1, 10, true}};
    for (const Case& c : cases) {
        CBACnetDeviceList list;
        const uint8_t ip[4] = {198, 51, 100, 2};
        for (int d = 0; d < c.iDevices; d++) {
            CBACnetDevice* pDevice =
                list.AddDevice(d, 0, NetworkType::kIP, ip, nullptr, nullptr, 0);
            for (int e = 0; e < c.iObjectsEach; e++) {
                CBACnetDeviceList::AddElement(pDevice, 0, e);
            }
        }
        ASSERT_TRUE(WriteIndexPage("reports/index.htm", &list));
        std::string sPage = ReadWhole("reports/index.htm");
        size_t at = sPage.find("\t<br /><span style='color:red;'>Warrning: </span>");
        EXPECT_EQ(at != std::string::npos, c.bWarning) << c.iDevices << "x" << c.iObjectsEach;
        if (c.bWarning) {
            EXPECT_LT(at, sPage.find("<h3>Reports:</h3>"));
        }
    }
}

TEST_F(ReportFilesTest, NoListWritesNothingButTheIndexHeader) {
    // Every writer refuses a null list. The index writer still leaves its file behind, and the
    // others create none.
    EXPECT_FALSE(WriteIndexPage("reports/index.htm", nullptr));
    EXPECT_TRUE(Exists("reports/index.htm"));
    EXPECT_FALSE(WriteTreePage("reports/tree.htm", nullptr, false));
    EXPECT_FALSE(WriteDeviceListPage("reports/device_list.htm", nullptr));
    EXPECT_FALSE(WriteDevicePage("reports/device_id1.htm", nullptr));
    EXPECT_FALSE(WriteXmlReport("reports/BACnet.xml", nullptr));
    EXPECT_FALSE(WriteStaticDeviceList("reports/static_devicelist.htm", nullptr));
    EXPECT_FALSE(WriteStaticPointsList("reports/static_pointslist.htm", nullptr));
    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator("reports")) {
        written.insert(entry.path().filename().string());
    }
    EXPECT_EQ(written, std::set<std::string>{"index.htm"});
}

TEST_F(ReportFilesTest, IndexNoBrowserOpensIsNamedInABox) {
    // The shell open reports success or failure. When no browser opens, one box must say so and
    // name the index path.
    for (bool bOpens : {true, false}) {
        std::vector<std::string> vBoxes;
        SetMessageBoxSink([&](const std::string& sText, int) {
            vBoxes.push_back(sText);
            return IDOK;
        });
        SetShellOpenFunction([&](const std::string& sTarget) {
            vOpened.push_back(sTarget);
            return bOpens;
        });
        // The fixture's vOpened is reused, so it is cleared on each pass; the sink is removed
        // right after the call.
        vOpened.clear();
        CBACnetDeviceList list;
        EXPECT_TRUE(CreateReports(&list));
        SetMessageBoxSink(nullptr);
        ASSERT_EQ(vOpened.size(), 1u);
        EXPECT_EQ(vOpened[0], fs::current_path().string() + "/reports/index.htm");
        if (bOpens) {
            EXPECT_TRUE(vBoxes.empty());
        } else {
            ASSERT_EQ(vBoxes.size(), 1u);
            EXPECT_NE(vBoxes[0].find("no web browser"), std::string::npos) << vBoxes[0];
            EXPECT_NE(vBoxes[0].find(vOpened[0]), std::string::npos) << vBoxes[0];
        }
    }
}

// Runs xmllint on the file; its parsed text of //property (or the error).
std::string XmllintText(const std::string& sFile, const std::string& sXPath) {
    // The second xmllint runs only if the first found the file well-formed, so a parse error comes
    // back as text and fails the caller's comparison.
    std::string sCommand = "xmllint --noout " + sFile + " 2>&1 && xmllint --xpath 'string(" +
                           sXPath + ")' " + sFile + " 2>&1";
    std::string sOut;
    FILE* pipe = popen(sCommand.c_str(), "r");
    char buffer[512];
    // A failed popen leaves the result empty.
    while (pipe && fgets(buffer, sizeof buffer, pipe)) {
        sOut += buffer;
    }
    if (pipe) {
        pclose(pipe);
    }
    return sOut;
}

TEST_F(ReportFilesTest, XmlIsWellFormedForAnyDeviceText) {
    if (system("command -v xmllint >/dev/null") != 0) {
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    }
    struct Case {
        std::string sLatin1;
        std::string sParsed;  // UTF-8
    };
    // Each case pairs a Latin-1 input with the text xmllint parses back. Control bytes come back
    // as a replacement character and DEL is kept. Bytes above 0x7F come back UTF-8 encoded, and
    // markup characters survive escaping.
    const Case cases[] = {
        {"a\x01z", "a\xEF\xBF\xBDz"}, {"\x1B[0m", "\xEF\xBF\xBD[0m"},
        {"del\x7F", "del\x7F"},       {"caf\xE9", "caf\xC3\xA9"},
        {"\xFF", "\xC3\xBF"},         {"]]> & 'q' \"q\" <", "]]> & 'q' \"q\" <"},
    };
    for (const Case& c : cases) {
        CBACnetDeviceList list;
        const uint8_t ip[4] = {198, 51, 100, 2};
        CBACnetDevice* pDevice = list.AddDevice(1, 0, NetworkType::kIP, ip, nullptr, nullptr, 0);
        // Property 77 of the device and property 28 of its element both carry the raw text, so
        // both the device and element writing paths are checked.
        pDevice->SetProperty(77, c.sLatin1);
        pDevice->bServicesSupported[BACNET_SERVICES_SUPPORTED_READPROPERTYMULTIPLE] = 0;
        CBACnetDeviceList::AddElement(pDevice, 0, 1)->SetProperty(28, c.sLatin1);
        ASSERT_TRUE(WriteXmlReport("reports/BACnet.xml", &list));
        // The file must still open with the plain <node> line and CRLF.
        EXPECT_EQ(ReadWhole("reports/BACnet.xml").substr(0, 8), "<node>\r\n");
        // xmllint's string() output ends in a newline, hence the added \n.
        EXPECT_EQ(XmllintText("reports/BACnet.xml", "//device/property[@id='77']"),
                  c.sParsed + "\n");
        EXPECT_EQ(XmllintText("reports/BACnet.xml", "//element/property[@id='28']"),
                  c.sParsed + "\n");
    }
}

TEST_F(ReportFilesTest, EveryPropertyNameFitsItsQuotedAttribute) {
    // Names are written as they stand inside single quotes.
    CBACnetDeviceList list;
    const uint8_t ip[4] = {198, 51, 100, 2};
    CBACnetDevice* pDevice = list.AddDevice(1, 0, NetworkType::kIP, ip, nullptr, nullptr, 0);
    // Every 8-bit id gets a value, so the name attribute written for each one is parsed below.
    for (int id = 0; id < 256; id++) {
        pDevice->SetProperty(static_cast<uint8_t>(id), "v");
    }
    ASSERT_TRUE(WriteXmlReport("reports/BACnet.xml", &list));
    // Without xmllint, only the write itself is checked.
    if (system("command -v xmllint >/dev/null") == 0) {
        EXPECT_EQ(system("xmllint --noout reports/BACnet.xml"), 0);
    }
}

// The clean-up on a folder a user has filled, under a working directory whose
// path holds ".js".
class CleanUpTest : public ReportFilesTest {
protected:
    void SetUp() override {
        // The working directory moves into site.js/work before the base SetUp, so reports/ is
        // created there.
        fs::create_directories("site.js/work");
        fs::current_path("site.js/work");
        ReportFilesTest::SetUp();
        std::ofstream("outside.txt") << "keep";
        fs::create_directory("outside");
        std::ofstream("outside/inner.txt") << "keep";
        // None of these names is one of the report's own files, though several are close to them:
        // other extensions, other case, device_id without a number, index.html.
        for (const char* name : {"logo.gif", "style.css", "mktree.js", "notes.json", "IMAGE.GIF",
                                 "device_id7.htm", "readme.txt", "device_id.htm", "index.html"}) {
            std::ofstream(std::string("reports/") + name) << name;
        }
        // Next come a read-only file, a subdirectory and two links named like report files, one
        // pointing to a file and one to a directory outside the folder.
        chmod("reports/readme.txt", 0444);
        fs::create_directory("reports/old");
        fs::create_symlink(fs::absolute("outside.txt"), "reports/index.htm");
        fs::create_directory_symlink(fs::absolute("outside"), "reports/device_id9.htm");
    }
    void TearDown() override {
        ReportFilesTest::TearDown();
        // Steps back up two levels, out of site.js/work; the base TearDown runs first, while still
        // inside.
        fs::current_path("../..");
    }

    static std::set<std::string> Entries() {
        std::set<std::string> out;
        for (const auto& entry : fs::directory_iterator("reports")) {
            out.insert(entry.path().filename().string());
        }
        return out;
    }
};

TEST_F(CleanUpTest, RemovesOnlyTheReportsOwnNamesAndFollowsNoLink) {
    std::string sError;
    // ClearReportsFolder fills sError when it fails, and the text is printed with the failure.
    ASSERT_TRUE(ClearReportsFolder(&sError)) << sError;
    const std::set<std::string> kSpared = {"logo.gif",   "style.css",     "mktree.js",
                                           "notes.json", "IMAGE.GIF",     "readme.txt",
                                           "old",        "device_id.htm", "index.html"};
    EXPECT_EQ(Entries(), kSpared);
    // The link targets outside the folder keep their contents, so neither link was followed.
    EXPECT_EQ(ReadWhole("outside.txt"), "keep");
    EXPECT_EQ(ReadWhole("outside/inner.txt"), "keep");

    // A report then writes its files beside them.
    CBACnetDeviceList list;
    ASSERT_TRUE(CreateReports(&list));
    EXPECT_TRUE(Exists("reports/index.htm"));
    // With an empty list, the report adds seven entries beside the spared ones.
    EXPECT_EQ(Entries().size(), kSpared.size() + 7);
}

TEST_F(CleanUpTest, ReportFileIsNotCreatedThroughALink) {
    fs::remove("reports/index.htm");
    fs::create_symlink(fs::absolute("outside.txt"), "reports/tree.htm");
    // Both writers refuse a path that is a symlink, and the file it points at stays unchanged.
    EXPECT_FALSE(WriteReportHeader("reports/tree.htm", "T"));
    CBACnetDeviceList list;
    EXPECT_FALSE(WriteTreePage("reports/tree.htm", &list, false));
    EXPECT_EQ(ReadWhole("outside.txt"), "keep");
}

TEST_F(CleanUpTest, FolderOfAReportsNameStopsTheReport) {
    fs::create_directory("reports/BACnet.xml");
    CBACnetDeviceList list;
    std::string sError;
    // CreateReports fails, and the error names the offending path under the working directory, .js
    // segment included.
    EXPECT_FALSE(CreateReports(&list, &sError));
    EXPECT_NE(sError.find("/site.js/work/reports/BACnet.xml"), std::string::npos) << sError;
    EXPECT_TRUE(vOpened.empty());
    for (const char* name :
         {"tree.htm", "opentree.htm", "device_list.htm", "static_devicelist.htm"}) {
        EXPECT_FALSE(Exists(std::string("reports/") + name)) << name;
    }
}

TEST_F(ReportFilesTest, MissingFolderIsNotCreated) {
    fs::remove_all("reports");
    CBACnetDeviceList list;
    std::string sError;
    // A missing folder fails quietly: there is no error text, and the folder is not made.
    EXPECT_FALSE(CreateReports(&list, &sError));
    EXPECT_TRUE(sError.empty());
    EXPECT_FALSE(Exists("reports"));
    EXPECT_TRUE(vOpened.empty());
}

TEST_F(ReportFilesTest, FailedWriteFailsTheReport) {
    // A file-size limit stands for a full disk; the child reports what it saw.
    CBACnetDeviceList list;
    BuildReportFixture(list);
    // Each limit cuts the writing off at a different point, and every one must fail the report.
    for (rlim_t limit : {rlim_t(100), rlim_t(1300), rlim_t(2000), rlim_t(5000)}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit rl = {limit, limit};
            setrlimit(RLIMIT_FSIZE, &rl);
            // Exits with 1 if the report claimed success, 2 if it failed but still opened the
            // index, and 0 if it failed without opening anything.
            _exit(CreateReports(&list) ? 1 : vOpened.empty() ? 0 : 2);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A child killed by a signal fails here rather than showing up as a wrong exit code.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "limit " << limit;
    }
}

}  // namespace
