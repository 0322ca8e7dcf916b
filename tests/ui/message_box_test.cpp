// Runs under xvfb-run: the window tests' display and a real message box.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/timer.h>

#include "core/logging.h"
#include "gui_helpers.h"
#include "tests/gui_environment.h"
#include "ui/message_box_ui.h"

namespace {

// The modal dialog shown now, if any.
wxDialog* FindModalDialog() {
    for (wxWindow* w : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(w);
        if (dialog && dialog->IsModal())
            return dialog;
    }
    return nullptr;
}

}  // namespace

// A Yes/No box from MessageAndLog, captioned with the application's title and
// answered by a simulated click on "No".
TEST(MessageBox, RealBoxAnsweredByClick) {
    InstallWxMessageBoxSink();
    wxString seenText;
    wxString seenCaption;
    bool clicked = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxDialog* dialog = FindModalDialog();
        if (!dialog || clicked)
            return;
        auto* no = dynamic_cast<wxButton*>(dialog->FindWindow(wxID_NO));
        if (!no || !no->IsShownOnScreen())
            return;
        seenCaption = dialog->GetTitle();
        for (wxWindow* child : dialog->GetChildren())
            if (!dynamic_cast<wxButton*>(child) && !child->GetLabel().empty())
                seenText += child->GetLabel();
        clicked = true;
        ClickIn(no, Pump);
    });
    timer.Start(100);
    int answer = MessageAndLog(MB_YESNO, "Delete %d items?", 3);
    timer.Stop();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(answer, IDNO);
    EXPECT_NE(seenText.Find("Delete 3 items?"), wxNOT_FOUND);
    EXPECT_EQ(seenCaption, "Ostrel");  // the application's title
}
