// Runs under xvfb-run: a click on the main window's Report button, the notice
// confirmed with a click on its OK, and the report of no device written and
// opened. Every link is off in settings.ini, so nothing leaves this machine.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <fstream>

#include "platform/shell_open.h"
#include "tests/gui_environment.h"
#include "tests/ui/gui_helpers.h"
#include "ui/fyi_box_ui.h"
#include "ui/ostrel_dlg_ui.h"

namespace fs = std::filesystem;

namespace {

// Clicks 8 pixels right of and below the window's top-left corner, with Pump passed to ClickIn to
// drive the event loop.
void Click(wxWindow* pWindow) {
    ClickIn(pWindow, Pump, wxPoint(8, 8));
}

// Copies the window's rectangle off the screen rather than asking the window to paint itself; the
// bitmap is deselected from the memory DC before it is saved.
void SaveWindowShot(wxWindow* pWindow, const std::string& sName) {
    const std::string sDir = OSTREL_BINARY_DIR "/screenshots";
    fs::create_directories(sDir);
    wxRect rect = pWindow->GetScreenRect();
    wxBitmap bitmap(rect.width, rect.height);
    wxMemoryDC memory(bitmap);
    wxScreenDC screen;
    memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    memory.SelectObject(wxNullBitmap);
    bitmap.SaveFile(sDir + "/" + sName, wxBITMAP_TYPE_PNG);
}

}  // namespace

TEST(ReportButton, WritesTheNoDeviceReportAndOpensIt) {
    // Written before the main window is created, in the working directory.
    std::ofstream("settings.ini") << "[Ostrel]\nbEnabledBACnetIP=0\nbEnabledBACnetEth=0\n"
                                     "bEnabledBACnetMSTP=0\nbShowModeDlgOnStart=0\nAutoUpdate=0\n"
                                     "GeneralSettingsRefresh_bAutoRunRefresh=0\n";
    // Without options, copy_file throws if the target already exists, so a reports folder left
    // over from an earlier run makes this loop throw.
    fs::create_directory("reports");
    for (const auto& entry : fs::directory_iterator(OSTREL_SOURCE_DIR "/res/reports")) {
        fs::copy_file(entry.path(), "reports" / entry.path().filename());
    }
    std::vector<std::string> vOpened;
    // The shell-open call is replaced with a recorder, so no browser starts and the opened path
    // can be checked.
    SetShellOpenFunction([&](const std::string& sTarget) { vOpened.push_back(sTarget); });

    auto* pFrame = new COstrelDlg(nullptr);
    pFrame->Show();
    // Waits until the start-up timer has ticked at least once, then pumps for 300 ms more.
    ASSERT_TRUE(PumpUntil([&] { return pFrame->m_TimerTicks[kTimerStartUp] > 0; }, 5000));
    Pump(300);

    // Confirms the notice with a click on its OK; notes whether the tree was
    // disabled while the command ran.
    bool bNoticeSeen = false;
    bool bTreeDisabledSeen = false;
    // The timer fires every 100 ms while PumpUntil runs the loop, and also inside the notice's
    // modal loop, which is how the handler can reach the OK button.
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!pFrame->Tree()->IsEnabled()) {
            bTreeDisabledSeen = true;
        }
        for (wxWindow* w : wxTopLevelWindows) {
            auto* pBox = dynamic_cast<CLockingFYIMessageBox*>(w);
            wxWindow* pOK = pBox ? pBox->FindWindow(CLockingFYIMessageBox::kOKButtonID) : nullptr;
            // The flag limits this to the first modal notice seen, so OK is clicked and the shot
            // taken only once.
            if (pBox && pBox->IsModal() && pOK && pOK->IsShownOnScreen() && !bNoticeSeen) {
                bNoticeSeen = true;
                SaveWindowShot(pBox, "report_notice.png");
                Click(pOK);
            }
        }
    });
    timer.Start(100);
    wxWindow* pReport = pFrame->FindWindow(kIdReport);
    ASSERT_NE(pReport, nullptr);
    Click(pReport);
    EXPECT_TRUE(PumpUntil([&] { return !vOpened.empty(); }, 60000));
    timer.Stop();

    EXPECT_TRUE(bNoticeSeen);
    EXPECT_TRUE(bTreeDisabledSeen);
    // The tree must be disabled at some point while the command runs and enabled again once the
    // report is opened.
    EXPECT_TRUE(pFrame->Tree()->IsEnabled());
    ASSERT_EQ(vOpened.size(), 1u);
    EXPECT_EQ(vOpened[0], fs::current_path().string() + "/reports/index.htm");
    std::ifstream index("reports/index.htm");
    std::string sIndex((std::istreambuf_iterator<char>(index)), std::istreambuf_iterator<char>());
    EXPECT_NE(sIndex.find("<b>FYI #324:</b> No BACnet devices detected"), std::string::npos);
    EXPECT_TRUE(fs::exists("reports/style.css"));
    SaveScreenshot("report_done");

    // Restores the default shell-open function before closing the frame; the last Pump lets the
    // close events be processed.
    SetShellOpenFunction(nullptr);
    pFrame->Close(true);
    Pump(100);
}
