/*
 * Exercises the client that posts version checks and feedback as form-encoded requests to a
 * settable host, waits while calling a yield hook, and turns the reply text into a result. The
 * fixture gives each test its own temporary folder with the debug log on, short time-outs, no
 * proxy for the local test server, and a shell-open hook that records targets. TearDown first
 * waits for workers and checks that the global busy flag is clear, then resets closing, yield,
 * worker starter, host and hooks. The tests cover exact bodies and encoding, reply rules and log
 * lines, refused or silent servers, length limits, a request made inside another's wait, a worker
 * that cannot start, closing during a wait, two independent clients, and the referral and help
 * addresses.
 */
#include "webclient/kelvane_com.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/logging.h"
#include "platform/shell_open.h"
#include "testsupport/test_http_server.h"

namespace {

using namespace std::chrono_literals;
using Mode = CTestHttpServer::Mode;

// Both posts must carry this content type.
const char* kFormType = "application/x-www-form-urlencoded";

class KelvaneComTest : public ::testing::Test {
protected:
    // Each test writes its debug log in a folder of its own: CTest runs tests side by side.
    void SetUp() override {
        // The current folder is restored in TearDown, because the log is read and written by
        // relative name in the new one.
        m_previous = std::filesystem::current_path();
        std::string csPattern =
            (std::filesystem::temp_directory_path() / "ostrel_webclient_XXXXXX").string();
        ASSERT_NE(mkdtemp(csPattern.data()), nullptr);
        m_folder = csPattern;
        std::filesystem::current_path(m_folder);
        // Called after changing folder, and again in TearDown after changing back, so the log
        // paths follow the current folder.
        ResetLogPathsForTest();
        g_bDebugLogEnabled = true;
        // A proxy set in the environment would take the requests meant for the local server.
        setenv("no_proxy", "127.0.0.1", 1);
        setenv("NO_PROXY", "127.0.0.1", 1);
        // The second value bounds a silent server. With it,
        // FailsWhenTheServerRefusesOrNeverAnswers expects two unanswered requests to take at least
        // 2 s and under 5 s. ClosingWindowEndsTheWaitAndRefusesNewRequests raises it to 30000.
        CKelvaneCom::SetTimeouts(500, 1000);
        SetShellOpenFunction([this](const std::string& csTarget) { m_opened.push_back(csTarget); });
    }

    void TearDown() override {
        // Workers are waited for first, so no thread still uses the host, flags or folder being
        // reset and removed below. The closing flag must be cleared because some tests leave it
        // set.
        EXPECT_TRUE(CKelvaneCom::WaitForWorkers(5s));
        EXPECT_FALSE(g_bKelvaneComBusy.load());
        CKelvaneCom::SetClosing(false);
        CKelvaneCom::SetYield(nullptr);
        CKelvaneCom::SetWorkerStarter(nullptr);
        CKelvaneCom::SetHost("");
        SetShellOpenFunction(nullptr);
        std::filesystem::current_path(m_previous);
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing inside TearDown.
        std::filesystem::remove_all(m_folder, ignored);
        ResetLogPathsForTest();
    }

    // Fixed product name and version. Every expected body below is built from them.
    static int CheckVersion(const std::string& csNotes = "") {
        return CKelvaneCom::CheckVersion("Ostrel", "1.03gU", csNotes);
    }
    static int SendFeedback(const std::string& csMessage, const std::string& csNotes = "") {
        return CKelvaneCom::SendFeedback("Ostrel", "1.03gU", csMessage, csNotes);
    }

    // The debug log written since the last call.
    static std::string TakeDebugLog() {
        // The file is read and then cleared, so each call returns only the lines logged since the
        // previous call.
        std::stringstream text;
        text << std::ifstream("Debuglog.txt").rdbuf();
        ClearDebugLog();
        return text.str();
    }

    std::filesystem::path m_previous;
    std::filesystem::path m_folder;
    std::vector<std::string> m_opened;
};

// The handler ignores the request and always answers with the same body and status.
CTestHttpServer::Handler Answer(const std::string& csBody, int iStatus = 200) {
    return [=](const RecordedRequest&) { return TestReply{csBody, iStatus}; };
}

TEST_F(KelvaneComTest, PostsBothRequestsWithExactBodies) {
    CTestHttpServer server(Mode::kAnswer, Answer("PASS"));
    CKelvaneCom::SetHost(server.Url());

    // PASS gives 0 for a version check and 1 for feedback.
    EXPECT_EQ(CheckVersion(), 0);
    EXPECT_EQ(SendFeedback("50% off? a b&c\r\nGr\xC3\xBC\xC3\x9F"
                           "e \xE9",
                           "Last Compile date: Dec 14 2026 10:20:30"),
              1);

    std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].csMethod, "POST");
    EXPECT_EQ(requests[0].csPath, "/script/checkversion.php");
    EXPECT_EQ(requests[0].csContentType, kFormType);
    EXPECT_EQ(requests[0].csBody, "app_name=Ostrel&app_ver=1.03gU&Notes=");
    EXPECT_EQ(requests[1].csMethod, "POST");
    EXPECT_EQ(requests[1].csPath, "/script/sendfeedback.php");
    EXPECT_EQ(requests[1].csContentType, kFormType);
    // In the message, "%" becomes %25, blanks become %20, "?" becomes lowercase %3f and "&"
    // becomes %26. CR LF and octets above 127 pass unchanged. The notes are encoded the same way,
    // for example ":" becomes %3A.
    EXPECT_EQ(requests[1].csBody,
              "Product=Ostrel&ProductV=1.03gU"
              "&Msg=50%25%20off%3f%20a%20b%26c\r\nGr\xC3\xBC\xC3\x9F"
              "e%20\xE9"
              "&Notes=Last%20Compile%20date%3A%20Dec%2014%202026%2010%3A20%3A30");
}

// Two clients keep their own host, busy flag and closing flag: one posts while
// the other's request is in flight, and closing one leaves the other working.
TEST_F(KelvaneComTest, TwoClientsRunSideBySide) {
    // The 200 ms delay keeps the first client's request in flight while its yield hook runs.
    CTestHttpServer slowServer(Mode::kAnswer, [](const RecordedRequest&) {
        std::this_thread::sleep_for(200ms);
        return TestReply{"PASS", 200};
    });
    CTestHttpServer updateServer(Mode::kAnswer, Answer("UPDATE"));
    // Setting hosts on client objects must leave the class-wide host as it was, as checked after
    // the check returns.
    const std::string csDefaultHost = CKelvaneCom::GetHost();
    CKelvaneClient first;
    CKelvaneClient second;
    first.SetHost(slowServer.Url());
    second.SetHost(updateServer.Url());
    first.SetTimeouts(500, 1000);
    second.SetTimeouts(500, 1000);
    // 2 marks that the second client has not run yet. The yield therefore starts the second check
    // only once, while the first is busy. The UPDATE server makes that check return 1.
    int iSecondResult = 2;
    first.SetYield([&] {
        if (iSecondResult == 2 && first.IsBusy()) {
            EXPECT_FALSE(second.IsBusy());
            iSecondResult = second.CheckVersion("Ostrel", "1.03gU", "");
        }
    });

    EXPECT_EQ(first.CheckVersion("Ostrel", "1.03gU", ""), 0);
    EXPECT_EQ(iSecondResult, 1);
    EXPECT_FALSE(first.IsBusy());
    EXPECT_FALSE(second.IsBusy());
    EXPECT_FALSE(g_bKelvaneComBusy.load());
    EXPECT_EQ(CKelvaneCom::GetHost(), csDefaultHost);

    // A closing client refuses with -1 and sends nothing: the update server still has one request
    // while the other client's feedback goes out.
    second.SetClosing(true);
    EXPECT_EQ(second.SendFeedback("Ostrel", "1.03gU", "hello", ""), -1);
    EXPECT_EQ(first.SendFeedback("Ostrel", "1.03gU", "hello", ""), 1);
    EXPECT_TRUE(first.WaitForWorkers(5s));
    EXPECT_TRUE(second.WaitForWorkers(5s));

    std::vector<RecordedRequest> slowRequests = slowServer.Requests();
    std::vector<RecordedRequest> updateRequests = updateServer.Requests();
    ASSERT_EQ(slowRequests.size(), 2u);
    ASSERT_EQ(updateRequests.size(), 1u);
    EXPECT_EQ(slowRequests[0].csPath, "/script/checkversion.php");
    EXPECT_EQ(slowRequests[1].csPath, "/script/sendfeedback.php");
    EXPECT_EQ(updateRequests[0].csPath, "/script/checkversion.php");
}

// Only the characters of the table are replaced. Every other octet, including CR, LF, tab and
// anything above 127, is copied as it is.
TEST(KelvaneComEncode, ReplacesEachCharacterOfTheTable) {
    struct Case {
        std::string csText;
        std::string csEncoded;
    } cases[] = {
        {"%", "%25"},
        {"$", "%24"},
        {"&", "%26"},
        {"+", "%2B"},
        {",", "%2C"},
        {"/", "%2F"},
        {":", "%3A"},
        {";", "%3B"},
        {"=", "%3D"},
        {"?", "%3f"},
        {"@", "%40"},
        {" ", "%20"},
        {"\"", "%22"},
        {"<", "%3C"},
        {">", "%3E"},
        {"#", "%23"},
        {"{", "%7B"},
        {"}", "%7D"},
        {"|", "%7C"},
        {"\\", "%5C"},
        {"^", "%5E"},
        {"~", "%7E"},
        {"[", "%5B"},
        {"]", "%5D"},
        {"`", "%60"},
        {"a b&c", "a%20b%26c"},
        // "%" goes first: an encoded-looking text is encoded once, never twice.
        {"%24$", "%2524%24"},
        {"100%?", "100%25%3f"},
        // Letters, digits, the unreserved marks, line ends and octets above 127 stay.
        {"Az09-_.!*'()", "Az09-_.!*'()"},
        {"a\r\nb\tc", "a\r\nb\tc"},
        {"\xC3\xA9t\xC3\xA9 \xE9\xFF", "\xC3\xA9t\xC3\xA9%20\xE9\xFF"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CKelvaneCom::UrlEncode(c.csText), c.csEncoded) << "text: " << c.csText;
    }
}

// The rules are tried in order: PASS or Pass, then UPDATE or Update, then FAIL or Fail.
// All-lowercase words match none of them. For example, "Fail Update" has no pass word, so UPDATE
// decides: the check returns 1 and feedback returns -1. Feedback succeeds only on the pass rule.
// The HTTP status is ignored.
TEST_F(KelvaneComTest, ClassifiesTheReply) {
    struct Case {
        std::string csReply;
        int iStatus;
        int iCheckVersion;
        const char* pszCheckVersionLog;
        int iSendFeedback;
    } cases[] = {
        {"PASS", 200, 0, "FYI. CheckVersion [%s] PASS", 1},
        {"Pass", 200, 0, "FYI. CheckVersion [%s] PASS", 1},
        {"UPDATE", 200, 1, "FYI. CheckVersion [%s] UPDATE", -1},
        {"a newer Update exists", 200, 1, "FYI. CheckVersion [%s] UPDATE", -1},
        {"FAIL", 200, -1, "FYI. CheckVersion [%s] FAIL", -1},
        {"Fail", 200, -1, "FYI. CheckVersion [%s] FAIL", -1},
        // The first rule that matches decides, wherever the words stand.
        {"UPDATE and PASS", 200, 0, "FYI. CheckVersion [%s] PASS", 1},
        {"Fail Update", 200, 1, "FYI. CheckVersion [%s] UPDATE", -1},
        {"pass update fail", 200, -1, "Err. CheckVersion [%s] Unknown error", -1},
        {"", 200, -1, "Err. CheckVersion [%s] Unknown error", -1},
        {"PASS", 500, 0, "FYI. CheckVersion [%s] PASS", 1},  // the status is not looked at
        // A reply too long for any answer of the service counts as a failed request.
        {std::string(70000, 'x') + "PASS", 200, -1, "Err. CheckVersion [%s] Unknown error", -1},
    };
    // The log repeats the request body. These bodies are substituted for %s in the expected
    // verdict lines.
    const std::string csCheckBody = "app_name=Ostrel&app_ver=1.03gU&Notes=";
    const std::string csFeedbackBody = "Product=Ostrel&ProductV=1.03gU&Msg=hello&Notes=";
    for (const Case& c : cases) {
        SCOPED_TRACE("reply: " + c.csReply.substr(0, 40));
        CTestHttpServer server(Mode::kAnswer, Answer(c.csReply, c.iStatus));
        CKelvaneCom::SetHost(server.Url());
        EXPECT_EQ(CheckVersion(), c.iCheckVersion);
        EXPECT_EQ(SendFeedback("hello"), c.iSendFeedback);
        EXPECT_EQ(server.Requests().size(), 2u);

        std::string csLog = TakeDebugLog();
        std::string csVerdict = c.pszCheckVersionLog;
        // Builds the exact verdict line expected after the logged request line.
        csVerdict.replace(csVerdict.find("%s"), 2, csCheckBody);
        std::string csFeedbackVerdict =
            c.iSendFeedback == 1 ? "FYI. SendFeedback [" + csFeedbackBody + "] Feedback Sent"
                                 : "Err. SendFeedback [" + csFeedbackBody + "] unknow error";
        EXPECT_NE(csLog.find("FYI. CheckVersion " + csCheckBody + "\n"), std::string::npos)
            << csLog;
        EXPECT_NE(csLog.find(csVerdict), std::string::npos) << csLog;
        EXPECT_NE(csLog.find(csFeedbackVerdict), std::string::npos) << csLog;
    }
}

TEST_F(KelvaneComTest, FailsWhenTheServerRefusesOrNeverAnswers) {
    // A refusing server fails at once. A silent one is ended by the time-out. In both cases the
    // busy flag must be clear afterwards.
    for (Mode mode : {Mode::kRefuse, Mode::kNeverAnswer}) {
        CTestHttpServer server(mode);
        CKelvaneCom::SetHost(server.Url());
        int iYields = 0;
        CKelvaneCom::SetYield([&] { ++iYields; });

        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(CheckVersion(), -1);
        EXPECT_EQ(SendFeedback("hello"), -1);
        auto elapsed = std::chrono::steady_clock::now() - start;

        // The time-out ends a silent server; the window kept dispatching meanwhile.
        EXPECT_LT(elapsed, 5s);
        // The yield hook keeps being called while a request waits, over 100 times across the two
        // silent waits.
        EXPECT_GT(iYields, 0);
        EXPECT_FALSE(g_bKelvaneComBusy.load());
        if (mode == Mode::kNeverAnswer) {
            EXPECT_EQ(server.Requests().size(), 2u);
            EXPECT_GE(elapsed, 2s);
            EXPECT_GT(iYields, 100);
        }
    }
}

TEST_F(KelvaneComTest, OverlongMessageOrVersionBodySendsNothing) {
    CTestHttpServer server(Mode::kAnswer, Answer("PASS"));
    CKelvaneCom::SetHost(server.Url());

    // A feedback message counts before encoding: 2048 octets go out, blanks
    // (three characters each once encoded) included; one more sends nothing and
    // leaves the client free for the next request. A version check counts its body.
    EXPECT_EQ(SendFeedback(std::string(2048, 'a')), 1);
    EXPECT_EQ(SendFeedback(std::string(2048, ' ')), 1);
    EXPECT_EQ(SendFeedback(std::string(2049, 'a')), -1);
    EXPECT_FALSE(g_bKelvaneComBusy.load());
    // A body over the limit is refused before anything is logged, and the next normal check still
    // goes out. So the server sees three requests: the 2049-octet message and this one never reach
    // it.
    EXPECT_EQ(CheckVersion(std::string(2100, 'n')), -1);
    EXPECT_EQ(TakeDebugLog().find("CheckVersion"), std::string::npos);
    EXPECT_EQ(CheckVersion(), 0);

    std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].csBody,
              "Product=Ostrel&ProductV=1.03gU&Msg=" + std::string(2048, 'a') + "&Notes=");
    // 2048 blanks are sent even though they grow to 6144 characters once encoded, because the
    // limit is applied before encoding.
    EXPECT_NE(requests[1].csBody.find("&Msg=" + std::string("%20%20%20")), std::string::npos);
    EXPECT_EQ(requests[2].csPath, "/script/checkversion.php");
}

TEST_F(KelvaneComTest, RequestInsideAnotherRequestsWaitKeepsItsOwnReply) {
    // The outer request is answered late with UPDATE, the inner one at once with PASS.
    CTestHttpServer server(Mode::kAnswer, [](const RecordedRequest& request) {
        if (request.csBody.find("Notes=outer") != std::string::npos) {
            return TestReply{"UPDATE", 200, 300};
        }
        return TestReply{"PASS"};
    });
    CKelvaneCom::SetHost(server.Url());
    // 99 marks that the inner check has not returned.
    int iInner = 99;
    bool bStarted = false;
    CKelvaneCom::SetYield([&] {
        if (!bStarted) {
            bStarted = true;
            iInner = CheckVersion("inner");
        }
    });

    // The inner check is started from the outer's first yield. Each call still returns its own
    // verdict, 1 for the late UPDATE and 0 for PASS, and the server sees outer and then inner.
    EXPECT_EQ(CheckVersion("outer"), 1);
    EXPECT_EQ(iInner, 0);

    // One request in flight at a time: the inner one left after the outer reply.
    EXPECT_FALSE(server.Overlapped());
    std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].csBody, "app_name=Ostrel&app_ver=1.03gU&Notes=outer");
    EXPECT_EQ(requests[1].csBody, "app_name=Ostrel&app_ver=1.03gU&Notes=inner");
}

TEST_F(KelvaneComTest, WorkerThatCannotStartLeavesNothingBusy) {
    CTestHttpServer server(Mode::kAnswer, Answer("PASS"));
    CKelvaneCom::SetHost(server.Url());
    // A starter that refuses makes both calls return -1 without a request and without leaving the
    // busy flag set.
    CKelvaneCom::SetWorkerStarter([](std::function<void()>) { return false; });

    EXPECT_EQ(CheckVersion(), -1);
    EXPECT_EQ(SendFeedback("hello"), -1);
    EXPECT_FALSE(g_bKelvaneComBusy.load());

    // With the default starter back, the next check works. It is the only request the server ever
    // received.
    CKelvaneCom::SetWorkerStarter(nullptr);
    EXPECT_EQ(CheckVersion(), 0);
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(KelvaneComTest, ClosingWindowEndsTheWaitAndRefusesNewRequests) {
    CTestHttpServer server(Mode::kNeverAnswer);
    CKelvaneCom::SetHost(server.Url());
    // A 30 s time-out means only the closing flag can end this wait quickly.
    CKelvaneCom::SetTimeouts(500, 30000);
    int iYieldsAfterClosing = 0;
    // The window closes once the request has reached the silent server.
    CKelvaneCom::SetYield([&] {
        // Closing is set only once the silent server holds the request. The counter shows the wait
        // stops at the first yield after closing.
        if (!server.Requests().empty()) {
            CKelvaneCom::SetClosing(true);
            ++iYieldsAfterClosing;
        }
    });

    EXPECT_EQ(CheckVersion(), -1);
    auto closed = std::chrono::steady_clock::now();
    EXPECT_EQ(SendFeedback("hello"), -1);
    // The feedback call after closing is refused without any yield.
    EXPECT_EQ(iYieldsAfterClosing, 1);

    // The abandoned transfer stops well before its own time-out.
    EXPECT_TRUE(CKelvaneCom::WaitForWorkers(5s));
    EXPECT_LT(std::chrono::steady_clock::now() - closed, 5s);
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(KelvaneComTest, ReferralAndHelpAddresses) {
    // The debug log is emptied here so only the referral and help lines are searched below.
    CKelvaneCom::SetHost("http://maker.test");
    TakeDebugLog();
    EXPECT_EQ(CKelvaneCom::Referral("Ostrel", "1.03gU"), 1);
    EXPECT_EQ(CKelvaneCom::GetHelpUrl("Ostrel", "1.03gU", 328),
              "http://maker.test/script/help.php?Product=Ostrel&ProductV=1.03gU&helpid=328");
    CKelvaneCom::OpenHelp("Ostrel", "1.03gU", 328);

    // Referral and OpenHelp both go through the shell-open hook. The help target is the same
    // address that GetHelpUrl returns.
    EXPECT_EQ(m_opened,
              (std::vector<std::string>{
                  "http://maker.test/?ref=Ostrel(1.03gU)",
                  "http://maker.test/script/help.php?Product=Ostrel&ProductV=1.03gU&helpid=328",
              }));
    EXPECT_FALSE(g_bKelvaneComBusy.load());

    std::string csLog = TakeDebugLog();
    EXPECT_NE(csLog.find("] FYI. Referral csName=[Ostrel] csVersion=[1.03gU]\n"), std::string::npos)
        << csLog;
    EXPECT_NE(csLog.find("] FYI. GetHelpUrl csName=[Ostrel] csVersion=[1.03gU] iHelpID=[328]\n"),
              std::string::npos)
        << csLog;
}

}  // namespace
