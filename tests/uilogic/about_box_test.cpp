/*
 * Tests the about box's text helpers and its feedback sender. The texts are built from the
 * product, its version and the build date and time, and the referral tag is percent-encoded into
 * the link button's address. Feedback is first checked against the character and size limits; only
 * a comment that passes reaches a local test HTTP server. The server's answer, or its refusal,
 * picks one message id, and exactly one box is shown with that id's text. The Send button's
 * caption changes while a request is under way.
 */
#include "ui/about_box.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/logging.h"
#include "core/options.h"
#include "core/strings.h"
#include "testsupport/test_http_server.h"
#include "testsupport/test_options.h"
#include "webclient/kelvane_com.h"

namespace {

using namespace std::chrono_literals;
using Mode = CTestHttpServer::Mode;

TEST(AboutBoxTexts, ProductVersionAndReferral) {
    EXPECT_EQ(ReferralTag(), "Ostrel (v1.03gU)");
    EXPECT_EQ(VersionInfoText(), "Ostrel v1.03gU\r\nLast Updated " + BuildDate() + "\r\n\r\n");
    EXPECT_EQ(CompileDateText(), "Last Compile date: " + BuildDate() + " " + BuildTime());
    // Fixed lengths: the date text is always 11 characters and the time text 8.
    EXPECT_EQ(BuildDate().size(), 11u);  // "Apr 24 2007"
    EXPECT_EQ(BuildTime().size(), 8u);   // "17:05:22"
    // The blank of the tag cannot stand in an address.
    EXPECT_EQ(LinkButtonUrl("https://maker.test/", ReferralTag()),
              "https://maker.test/?ref=Ostrel%20(v1.03gU)");
}

// Each test starts with every option off and the size limit at 2048. The proxy is bypassed for the
// loopback address so requests reach the test server, and the short client timeouts keep the
// refused case quick.
class FeedbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetOptionsAllOff();
        g_Options.lMaxFeedbackMessageSize = 2048;
        setenv("no_proxy", "127.0.0.1", 1);
        setenv("NO_PROXY", "127.0.0.1", 1);
        CKelvaneCom::SetTimeouts(500, 1000);
        SetMessageBoxSink([this](const std::string& text, int) {
            m_Boxes.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override {
        // Waits up to 5 s for the client's worker threads so no request outlives its server, then
        // clears the host.
        EXPECT_TRUE(CKelvaneCom::WaitForWorkers(5s));
        CKelvaneCom::SetHost("");
        SetMessageBoxSink(nullptr);
    }

    // Sends as the box does; the Send button's captions are recorded.
    int Send(const std::string& csComment, size_t iCharacters) {
        // The character count is passed apart from the string, so a comment's octets and
        // characters can differ.
        return SendFeedbackFromAboutBox(
            "Ostrel", "1.03gU", "Last Compile date: Apr 24 2007 17:05:22", csComment, iCharacters,
            [this](const std::string& csCaption) { m_Captions.push_back(csCaption); });
    }

    std::vector<std::string> m_Boxes;
    std::vector<std::string> m_Captions;
};

// The notes field that follows Msg in every body: the compile line percent-encoded, with blanks as
// %20 and colons as %3A.
const std::string kNotes = "&Notes=Last%20Compile%20date%3A%20Apr%2024%202007%2017%3A05%3A22";

TEST_F(FeedbackTest, CommentsWithinTheLimitsAreSentOthersRefusedBeforeAnyRequest) {
    struct Case {
        const char* pszName;
        std::string csComment;
        size_t iCharacters;
        int32_t lMaxSize;
        int iMessage;
        // "*" means a request must be made but its body is not compared.
        std::string csBody;  // the request's body; empty: no request
    } cases[] = {
        {"empty", "", 0, 2048, 291, ""},
        {"blanks only", "   ", 3, 2048, 293,
         "Product=Ostrel&ProductV=1.03gU&Msg=%20%20%20" + kNotes},
        {"2048 a", std::string(2048, 'a'), 2048, 2048, 293,
         "Product=Ostrel&ProductV=1.03gU&Msg=" + std::string(2048, 'a') + kNotes},
        {"2048 blanks", std::string(2048, ' '), 2048, 2048, 293, "*"},
        {"2049 a", std::string(2049, 'a'), 2049, 2048, 292, ""},
        {"over a smaller setting", "abcdefghijk", 11, 10, 292, ""},
        {"over the client's limit", std::string(2049, 'a'), 2049, 4000, 292, ""},
        {"2048 characters, 4096 octets", std::string(4096, '\xC3'), 2048, 2048, 292, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // A new server for each case keeps one case's requests out of the next case's count.
        CTestHttpServer server(Mode::kAnswer,
                               [](const RecordedRequest&) { return TestReply{"PASS"}; });
        CKelvaneCom::SetHost(server.Url());
        g_Options.lMaxFeedbackMessageSize = c.lMaxSize;
        m_Boxes.clear();
        m_Captions.clear();
        EXPECT_EQ(Send(c.csComment, c.iCharacters), c.iMessage);
        EXPECT_EQ(m_Boxes, std::vector<std::string>{LoadResString(c.iMessage)});
        std::vector<RecordedRequest> requests = server.Requests();
        // A refused comment makes no request and never touches the caption.
        if (c.csBody.empty()) {
            EXPECT_TRUE(requests.empty());
            EXPECT_TRUE(m_Captions.empty());
            continue;
        }
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].csPath, "/script/sendfeedback.php");
        if (c.csBody != "*") {
            EXPECT_EQ(requests[0].csBody, c.csBody);
        }
        // The caption turns to "Please Wait..." for the request and back to "Send" after it.
        EXPECT_EQ(m_Captions, (std::vector<std::string>{"Please Wait...", "Send"}));
    }
}

// PASS gives 293; FAIL, or a server that refuses the connection, gives 294.
TEST_F(FeedbackTest, AnswerPicksTheMessage) {
    struct Case {
        const char* pszName;
        Mode mode;
        const char* pszReply;
        int iMessage;
    } cases[] = {
        {"PASS", Mode::kAnswer, "PASS", 293},
        {"FAIL", Mode::kAnswer, "FAIL", 294},
        {"refused", Mode::kRefuse, "", 294},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::string csReply = c.pszReply;
        CTestHttpServer server(c.mode,
                               [csReply](const RecordedRequest&) { return TestReply{csReply}; });
        CKelvaneCom::SetHost(server.Url());
        m_Boxes.clear();
        m_Captions.clear();
        EXPECT_EQ(Send("Hello", 5), c.iMessage);
        EXPECT_EQ(m_Captions, (std::vector<std::string>{"Please Wait...", "Send"}));
        ASSERT_EQ(m_Boxes.size(), 1u);
        EXPECT_EQ(m_Boxes[0], LoadResString(c.iMessage));
    }
    // After the loop m_Boxes holds the last case, the refusal, so this pins the text of message
    // 294.
    EXPECT_EQ(m_Boxes[0],
              "We were unable to send your message\nYour computer might not have a connection to "
              "the internet at this moment, please check your connection and try again.\nIf you "
              "are still unable to send your message, please manually contact technical support "
              "(support@kelvane.example) or visit our website https://www.kelvane.example/");
}

}  // namespace
