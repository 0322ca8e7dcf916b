// Runs under xvfb-run: the FYI message box on the real dialog, answered by
// simulated clicks and keys, with the settings file it rewrites.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "core/options.h"
#include "core/strings.h"
#include "tests/gui_environment.h"
#include "tests/gui_screenshot.h"
#include "testsupport/test_options.h"
#include "ui/fyi_box_ui.h"

namespace {

// Keeps every settings page the box asks to open, in call order, so a case can compare it against
// the list it expects; for example, {7} after "Change options" on message 324.
class SettingsRecorder : public ISettingsOpener {
public:
    void OpenSettings(int iPage) override { pages.push_back(iPage); }
    std::vector<int> pages;
};

// What the box showed when it came up.
struct Seen {
    // Set by the first timer tick that finds the box; the other fields are filled on that same
    // tick.
    bool bShown = false;
    std::vector<std::string> buttons;  // visible, left to right
    bool bTicked = false;
    wxString text;
    // Set when every action has been played and the box is still open 50 ticks later; RunBox then
    // ends the box with wxID_ABORT.
    bool bStuck = false;  // the actions did not close it
};

// Only a modal box shown on screen counts, so ticks before the box comes up, or after it has gone,
// do nothing.
CLockingFYIMessageBox* FindBox() {
    for (wxWindow* w : wxTopLevelWindows) {
        auto* box = dynamic_cast<CLockingFYIMessageBox*>(w);
        if (box && box->IsModal() && box->IsShownOnScreen())
            return box;
    }
    return nullptr;
}

// One user action on the open box.
using Action = std::function<void(CLockingFYIMessageBox&, wxUIActionSimulator&)>;

// The pointer lands 6 pixels in from the control's left edge and halfway down. A missing or hidden
// control fails the test and sends no click.
Action Click(int id) {
    return [id](CLockingFYIMessageBox& box, wxUIActionSimulator& sim) {
        wxWindow* control = box.FindWindow(id);
        ASSERT_TRUE(control && control->IsShown()) << id;
        const wxRect rect = control->GetScreenRect();
        sim.MouseMove(rect.GetLeft() + 6, rect.GetTop() + rect.GetHeight() / 2);
        sim.MouseClick();
    };
}

// Puts the pointer 20 pixels inside the box's top-left corner before typing the character.
Action Key(int key) {
    return [key](CLockingFYIMessageBox& box, wxUIActionSimulator& sim) {
        sim.MouseMove(box.GetScreenRect().GetPosition() + wxPoint(20, 20));
        sim.Char(key);
    };
}

// Closes the box without any simulated input; the cases expect this to answer 1, the same as Esc.
Action CloseBox() {
    return [](CLockingFYIMessageBox& box, wxUIActionSimulator&) { box.Close(); };
}

Action Screenshot(const std::string& name) {
    return [name](CLockingFYIMessageBox& box, wxUIActionSimulator&) { SaveScreenshot(&box, name); };
}

// Runs call() while a timer records the box and then plays the actions, one per
// tick so that each is processed before the next.
int RunBox(const std::function<int()>& call, std::vector<Action> actions, Seen& seen) {
    // These locals live across the ticks, and the handler captures them by reference; they stay
    // valid because call() returns before RunBox does.
    wxUIActionSimulator sim;
    size_t next = 0;
    int idle = 0;
    wxPoint lastPlace;
    int iStill = 0;
    wxTimer timer;
    // Each tick does one step: record what the box shows, then wait for it to settle, then play
    // one action. After the actions run out, it counts idle ticks up to the abort.
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        CLockingFYIMessageBox* box = FindBox();
        if (!box)
            return;
        if (!seen.bShown) {
            seen.bShown = true;
            for (int id : {CLockingFYIMessageBox::kLeftButtonID, CLockingFYIMessageBox::kOKButtonID,
                           CLockingFYIMessageBox::kRightButtonID}) {
                wxWindow* button = box->FindWindow(id);
                if (button->IsShown())
                    seen.buttons.push_back(button->GetLabel().ToStdString());
            }
            seen.bTicked =
                static_cast<wxCheckBox*>(box->FindWindow(CLockingFYIMessageBox::kDoNotShowID))
                    ->GetValue();
            seen.text = static_cast<wxTextCtrl*>(box->FindWindow(CLockingFYIMessageBox::kMessageID))
                            ->GetValue();
            return;
        }
        // The window manager may still be placing the box: act once it holds still.
        const wxPoint place = box->ClientToScreen(wxPoint(0, 0));
        // A move resets the count, so the box must report the same place on four ticks in a row
        // before an action is played. lastPlace starts at (0,0), which forces at least one reset.
        if (place != lastPlace || iStill < 3) {
            // Raise keeps the box on top while it waits, so the clicks land on it and not on the
            // frame beneath.
            box->Raise();
            iStill = place == lastPlace ? iStill + 1 : 0;
            lastPlace = place;
            return;
        }
        if (next < actions.size()) {
            actions[next++](*box, sim);
        } else if (++idle > 50) {
            seen.bStuck = true;
            box->EndModal(wxID_ABORT);
        }
    });
    // The timer starts before call() because call() runs the box's modal loop, and the ticks are
    // dispatched inside that loop.
    timer.Start(100);
    const int result = call();
    timer.Stop();
    EXPECT_TRUE(seen.bShown);
    EXPECT_FALSE(seen.bStuck);
    return result;
}

std::string ReadFile(const char* path) {
    // Read in binary, so the before and after contents are compared byte for byte.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class FYIBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetOptionsAllOff();
        // Every box in these tests has this frame as its parent; it is destroyed in TearDown.
        frame = new wxFrame(nullptr, wxID_ANY, "Ostrel", wxPoint(40, 40), wxSize(500, 400));
        frame->Show();
    }
    void TearDown() override {
        frame->Destroy();
        ResetOptionsAllOff();
    }
    // Records into the fixture's seen, which the loops reset before each case.
    int Run(int id, bool bForced, std::vector<Action> actions) {
        return RunBox([&] { return WxLockingFYIMessageBox(frame, window, id, bForced); },
                      std::move(actions), seen);
    }

    wxFrame* frame = nullptr;
    SettingsRecorder window;
    Seen seen;
};

// The buttons that messages 324 and 330 show.
const std::vector<std::string> kLeftOK{"Change options", "OK"};

// Buttons shown and the answer of each way of closing the box.
TEST_F(FYIBoxTest, ButtonsAndAnswers) {
    struct Case {
        const char* what;
        int id;
        std::vector<std::string> buttons;
        Action action;
        int iResult;
        std::vector<int> pages;
    } cases[] = {
        {"change options", 324, kLeftOK, Click(CLockingFYIMessageBox::kLeftButtonID), -1, {7}},
        {"OK only", 316, {"OK"}, Click(CLockingFYIMessageBox::kOKButtonID), 0, {}},
        {"report cancel",
         340,
         {"Change options", "OK", "Cancel"},
         Click(CLockingFYIMessageBox::kRightButtonID),
         1,
         {}},
        {"Enter is OK", 324, kLeftOK, Key(WXK_RETURN), 0, {}},
        {"Esc", 324, kLeftOK, Key(WXK_ESCAPE), 1, {}},
        {"close box", 330, kLeftOK, CloseBox(), 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture stays alive across cases, so the recorder and seen are cleared for each
        // case.
        window.pages.clear();
        seen = Seen();
        EXPECT_EQ(Run(c.id, false,
                      {Screenshot(std::string("fyi_box_") + std::to_string(c.id)), c.action}),
                  c.iResult);
        EXPECT_EQ(seen.buttons, c.buttons);
        EXPECT_EQ(window.pages, c.pages);
    }
}

TEST_F(FYIBoxTest, RefreshMessageWithNothingToRefresh) {
    g_Options.GeneralSettingsRefresh_bRefreshDevices = false;
    g_Options.GeneralSettingsRefresh_bRefreshElements = false;
    Run(276, false, {Screenshot("fyi_box_276"), Click(CLockingFYIMessageBox::kOKButtonID)});
    // With both refresh options off, the message is strings 276, 277 and 280 joined together; the
    // text control shows line breaks as "\n", so "\r\n" is replaced to match.
    wxString expected = LoadResString(276) + LoadResString(277) + LoadResString(280);
    expected.Replace("\r\n", "\n");
    EXPECT_EQ(seen.text, expected);
}

// The tick is kept by a button at once in settings.ini; Esc keeps nothing.
TEST_F(FYIBoxTest, TickIsSavedByAButtonOnly) {
    struct Case {
        const char* what;
        bool bFlagBefore;
        bool bForced;
        Action close;
        bool bFileRewritten;
        bool bFlagAfter;
    } cases[] = {
        {"tick and OK", false, false, Click(CLockingFYIMessageBox::kOKButtonID), true, true},
        {"tick and Esc", false, false, Key(WXK_ESCAPE), false, false},
        {"untick a forced box and OK", true, true, Click(CLockingFYIMessageBox::kOKButtonID), true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetOptionsAllOff();
        g_Options.HideFYIMessage[331] = c.bFlagBefore;
        // Saving first puts a baseline file on disk, so a later rewrite shows up as a byte change.
        ASSERT_TRUE(g_Options.Save());
        const std::string before = ReadFile("settings.ini");
        seen = Seen();
        // The click toggles the tick shown, either false to true or true to false, before the
        // closing action runs.
        Run(331, c.bForced, {Click(CLockingFYIMessageBox::kDoNotShowID), c.close});
        // The tick the box first showed comes from the saved option.
        EXPECT_EQ(seen.bTicked, c.bFlagBefore);
        EXPECT_EQ(g_Options.HideFYIMessage[331], c.bFlagAfter);
        const std::string after = ReadFile("settings.ini");
        EXPECT_EQ(after != before, c.bFileRewritten);
        // The saved line appears only when the flag ends up set.
        EXPECT_EQ(after.find("LockingFYIMessageBox_331=1") != std::string::npos, c.bFlagAfter);
    }
}

}  // namespace
