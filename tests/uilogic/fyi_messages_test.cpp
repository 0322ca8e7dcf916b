// The numbered FYI messages: texts, buttons, pages, the do-not-show flags and
// what a closed box stores, against a host that answers in memory.
#include "ui/fyi_messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/logging.h"
#include "core/options.h"
#include "core/strings.h"
#include "testsupport/test_options.h"

namespace {

// Keeps the last request shown, the do-not-show state the box was opened with, the settings page
// opened and whether options were saved, and answers every box with `answer`, so each case sets
// `answer` before the call.
class FakeFYIHost : public IFYIBoxHost {
public:
    FYIBoxAnswer RunFYIDialog(const FYIBoxRequest& request, bool bDoNotShow) override {
        shown = request;
        bTickShown = bDoNotShow;
        return answer;
    }
    void OpenSettings(int iPage) override { iOpenedPage = iPage; }
    bool SaveOptions() override {
        bSaved = true;
        return true;
    }

    FYIBoxAnswer answer;
    std::optional<FYIBoxRequest> shown;
    bool bTickShown = false;
    int iOpenedPage = 0;
    bool bSaved = false;
};

// As the tests read them, the fields are: a button closed the box, which button (-1 left, 0 OK, 1
// right), and whether the do-not-show box was ticked.
constexpr FYIBoxAnswer kLeft{true, -1, false};
constexpr FYIBoxAnswer kOK{true, 0, false};
constexpr FYIBoxAnswer kOKTicked{true, 0, true};
constexpr FYIBoxAnswer kRight{true, 1, false};
constexpr FYIBoxAnswer kEscTicked{false, 0, true};  // Esc after ticking: nothing kept

// Joins resource strings in the order given, so a message built from parts, such as ids 276, 277
// and 280, can be compared as one string.
std::string Texts(std::initializer_list<int> ids) {
    std::string text;
    for (int id : ids)
        text += LoadResString(id);
    return text;
}

class FYIMessageTest : public ::testing::Test {
protected:
    // Resets in both places so the HideFYIMessage flags and refresh settings a test sets never
    // reach the next test.
    void SetUp() override { ResetOptionsAllOff(); }
    void TearDown() override { ResetOptionsAllOff(); }
    FakeFYIHost host;
};

// Text, "Change options" (with its page) and "Cancel" of each kind of message.
TEST_F(FYIMessageTest, TableChoosesTextButtonsAndPage) {
    // The text can come from another id than the one asked for: 314 shows the text of 315. An
    // iPage of 0 means no page is expected, since the fake's page starts at 0.
    struct Case {
        int id;
        std::string text;
        bool bLeft;
        int iPage;  // opened by "Change options"
        bool bRight;
    } cases[] = {
        {314, Texts({315}), true, 4, false},  {315, Texts({315}), true, 4, false},
        {316, Texts({317}), false, 0, false}, {324, Texts({325}), true, 7, false},
        {330, Texts({331}), true, 6, false},  {332, Texts({332}), true, 7, false},
        {333, Texts({334}), true, 8, false},  {335, Texts({336}), false, 0, false},
        {337, Texts({337}), false, 0, false}, {338, Texts({339}), true, 7, false},
        {340, Texts({340}), true, 4, true},   {123, Texts({123}), false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A fresh fake per case, so the request and page of the previous case cannot satisfy this
        // one.
        host = FakeFYIHost();
        // Every case presses the left button: boxes with "Change options" return -1 and open their
        // page, and those without it still return -1 but open none.
        host.answer = kLeft;
        const int result = RunLockingFYIMessageBox(host, c.id, false);
        ASSERT_TRUE(host.shown);
        EXPECT_EQ(host.shown->sMessage, c.text);
        EXPECT_EQ(host.shown->iRID, c.id);
        EXPECT_EQ(host.shown->bShowLeft, c.bLeft);
        EXPECT_TRUE(host.shown->bShowOK);
        EXPECT_EQ(host.shown->sOK, "OK");
        EXPECT_EQ(host.shown->bShowRight, c.bRight);
        if (c.bLeft) {
            EXPECT_EQ(host.shown->sLeft, "Change options");
        }
        if (c.bRight) {
            EXPECT_EQ(host.shown->sRight, "Cancel");
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(host.iOpenedPage, c.iPage);
    }
}

TEST_F(FYIMessageTest, RefreshMessageSaysWhatIsRefreshed) {
    // The text is 276, then 278 when devices are refreshed or 277 when not, then 279 only when
    // elements are refreshed, then 280.
    struct Case {
        bool bDevices;
        bool bElements;
        std::string text;
    } cases[] = {
        {false, false, Texts({276, 277, 280})},
        {true, false, Texts({276, 278, 280})},
        {true, true, Texts({276, 278, 279, 280})},
        {false, true, Texts({276, 277, 279, 280})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        g_Options.GeneralSettingsRefresh_bRefreshDevices = c.bDevices;
        g_Options.GeneralSettingsRefresh_bRefreshElements = c.bElements;
        host = FakeFYIHost();
        host.answer = kOK;
        RunLockingFYIMessageBox(host, 276, false);
        ASSERT_TRUE(host.shown);
        EXPECT_EQ(host.shown->sMessage, c.text);
    }
}

// The result, the settings page opened, the flag kept and the save, per answer.
TEST_F(FYIMessageTest, AnswersStoreTheTickAndOpenThePage) {
    // bForced shows the box even when its flag is set; a missing answer means the box must not
    // appear at all.
    struct Case {
        const char* what;
        int id;
        bool bForced;
        bool bFlagBefore;
        std::optional<FYIBoxAnswer> answer;  // none: no box expected
        int iResult;
        int iPage;
        bool bFlagAfter;
        bool bSaved;
    } cases[] = {
        {"change options", 324, false, false, kLeft, -1, 7, false, true},
        {"OK with tick", 316, false, false, kOKTicked, 0, 0, true, true},
        {"report cancel", 340, false, false, kRight, 1, 0, false, true},
        {"Esc answers the right button", 324, false, false, kEscTicked, 1, 0, false, false},
        {"Esc on a forced silenced box", 339, true, true, kEscTicked, 1, 0, true, false},
        {"silenced", 324, false, true, std::nullopt, 0, 0, true, false},
        {"forced and unticked", 324, true, true, kOK, 0, 0, false, true},
        {"negative id", -5, true, false, std::nullopt, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetOptionsAllOff();
        // std::max sends the negative id to flag 0, so the -5 case sets and checks a real flag; it
        // expects no box and result 0.
        g_Options.HideFYIMessage[std::max(c.id, 0)] = c.bFlagBefore;
        host = FakeFYIHost();
        // A case with no expected box still gives the fake an answer, so an unexpected box returns
        // normally and fails the has_value check.
        host.answer = c.answer.value_or(kOK);
        EXPECT_EQ(RunLockingFYIMessageBox(host, c.id, c.bForced), c.iResult);
        EXPECT_EQ(host.shown.has_value(), c.answer.has_value());
        // The box opens with the tick already set only when it is shown and its flag was set
        // before.
        EXPECT_EQ(host.bTickShown, c.answer && c.bFlagBefore);
        EXPECT_EQ(host.iOpenedPage, c.iPage);
        EXPECT_EQ(g_Options.HideFYIMessage[std::max(c.id, 0)], c.bFlagAfter);
        EXPECT_EQ(host.bSaved, c.bSaved);
    }
}

// Ids past the flags use the flag of id 0, both for the check and the tick.
TEST_F(FYIMessageTest, IdsPastTheFlagsUseFlagZero) {
    // Id 1000 reads flag 0, which is set, so the unforced box stays hidden and returns 0.
    g_Options.HideFYIMessage[0] = true;
    EXPECT_EQ(RunLockingFYIMessageBox(host, 1000, false), 0);
    EXPECT_FALSE(host.shown);

    host.answer = kOK;
    // Forced, the box opens ticked from flag 0; OK without the tick clears flag 0.
    EXPECT_EQ(RunLockingFYIMessageBox(host, 123456, true), 0);
    ASSERT_TRUE(host.shown);
    EXPECT_TRUE(host.bTickShown);
    EXPECT_FALSE(g_Options.HideFYIMessage[0]);
}

// The engine's own boxes: the caller's Esc answer; a button stores the tick.
TEST_F(FYIMessageTest, CallersBoxAnswersItsOwnCancelResult) {
    FYIBoxRequest request;
    request.iRID = 342;
    // An iCancelResult of 0 makes Esc return 0, and the tick given with Esc is not stored.
    request.iCancelResult = 0;
    host.answer = kEscTicked;
    EXPECT_EQ(RunFYIBox(host, request), 0);
    EXPECT_FALSE(g_Options.HideFYIMessage[342]);

    // The left button with the tick returns -1, stores flag 342 and saves, but opens no settings
    // page, unlike the left button of a numbered box.
    host.answer = {true, -1, true};
    EXPECT_EQ(RunFYIBox(host, request), -1);
    EXPECT_TRUE(g_Options.HideFYIMessage[342]);
    EXPECT_TRUE(host.bSaved);
    EXPECT_EQ(host.iOpenedPage, 0);
}

TEST_F(FYIMessageTest, LogLineCarriesTheEscAnswerAsRet) {
    // Logging is on only around the one call, and the expected Ret=[1] is the Esc result, not the
    // 0 that the OK answer returns.
    g_bDebugLogEnabled = true;
    g_Options.HideFYIMessage[316] = true;
    host.answer = kOK;
    RunLockingFYIMessageBox(host, 316, true);
    g_bDebugLogEnabled = false;
    // The log file is read from the working directory.
    std::ifstream file("Debuglog.txt", std::ios::binary);
    std::stringstream log;
    log << file.rdbuf();
    const std::string expected =
        "LockingFYIMessageBox RID=[316], Show=[1] Message=[" + LoadResString(317) + "], Ret=[1]";
    EXPECT_NE(log.str().find(expected), std::string::npos) << log.str();
}

}  // namespace
