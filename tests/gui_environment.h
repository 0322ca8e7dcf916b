// The wx application of a window-test executable: started before the first test
// and cleaned up after the last, under a window manager (openbox, started on
// the display when none runs there). Include it from the executable's test files.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/log.h>

#include <string>

#include "platform/shell_open.h"
#include "tests/gui_display.h"

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Placement, decorations and focus as under a user's desktop.
        std::string sError;
        ASSERT_TRUE(EnsureWindowManager(sError)) << sError << " (run under xvfb-run)";
        static int argc = 1;
        static char name[] = "ostrel_window_tests";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp());
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display (run under xvfb-run)";
        wxTheApp->SetAppDisplayName("Ostrel");
        wxTheApp->CallOnInit();
        // The windows' pumps dispatch through the active loop, as in the program.
        wxEventLoopBase::SetActive(new wxGUIEventLoop);
        // Toolkit messages go to standard error, not to a box that waits for a click.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        wxInitAllImageHandlers();
    }
    void TearDown() override {
        wxEntryCleanup();
        StopWindowManager();
    }
};

// No window test opens a real browser: one started by a stray click (the logo,
// a link) would come up over the tests' windows. A test that opens something
// sets its own recorder; each test starts with this one.
class NoBrowserListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        SetShellOpenFunction([](const std::string& csTarget) {
            ADD_FAILURE() << "the test opened " << csTarget;
            return false;
        });
    }
};

// One registration per executable, however many of its files include this.
inline const ::testing::Environment* const kGuiEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);
inline const bool kNoBrowser = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new NoBrowserListener);
    return true;
}();
