// Helpers of the window tests: the wx application, pumping, modal dialogs,
// screenshots and pixel checks.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <functional>
#include <string>

#include "tests/gui_click.h"
#include "tests/gui_screenshot.h"

// Dispatches what is pending without blocking, as the program's waits do.
inline void DispatchPending() {
    wxEventLoopBase* pLoop = wxEventLoopBase::GetActive();
    if (pLoop == nullptr) {
        // Outside any loop (the tests' own code): the application's yield.
        wxTheApp->Yield(true);
        return;
    }
    while (pLoop->Pending()) {
        pLoop->Dispatch();
    }
    wxTheApp->ProcessPendingEvents();
}

// Keeps the windows painting and answering for ms milliseconds.
inline void Pump(int ms) {
    wxStopWatch watch;
    do {
        DispatchPending();
        wxMilliSleep(5);
    } while (watch.Time() < ms);
}

// Pumps until done() or the time-out; true when done.
inline bool PumpUntil(const std::function<bool()>& done, int iTimeoutMs = 20000) {
    wxStopWatch watch;
    while (!done()) {
        if (watch.Time() > iTimeoutMs) {
            return false;
        }
        DispatchPending();
        wxMilliSleep(5);
    }
    return true;
}

// Runs the dialog modally; script runs inside its loop once it is shown.
// Returns what ShowModal returned.
inline int ShowModalWith(wxDialog& dialog, std::function<void()> script) {
    bool bStarted = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (bStarted || !dialog.IsShownOnScreen()) {
            return;
        }
        bStarted = true;
        timer.Stop();
        Pump(150);  // let the window manager-less display settle the layout
        script();
        // A script that failed to close the dialog must not hang the test.
        if (!PumpUntil([&] { return !dialog.IsModal(); })) {
            ADD_FAILURE() << "the dialog stayed open";
            dialog.EndModal(-2);
        }
    });
    timer.Start(50);
    return dialog.ShowModal();
}

// The screen area of the window as an image, saved as <name>.png in the
// screenshots folder of the build.
inline wxImage Screenshot(wxWindow* pWindow, const std::string& csName) {
    Pump(100);
    const std::string csFile = SaveScreenshot(pWindow, csName);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
        wxImage::AddHandler(new wxPNGHandler);
    }
    return wxImage(csFile, wxBITMAP_TYPE_PNG);
}

// Moves the pointer to the middle of the window and clicks there.
inline void ClickOn(wxWindow* pWindow) {
    ClickIn(pWindow, Pump);
    Pump(50);
}
