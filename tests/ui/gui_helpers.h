// Helpers of the window tests: the pump the tests wait with, and screenshots.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <functional>
#include <string>

#include "tests/gui_click.h"
#include "tests/gui_screenshot.h"

// Dispatches events (idle processing included) for the time given.
inline void Pump(int ms) {
    wxStopWatch watch;
    do {
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
            loop->DispatchTimeout(5);
        }
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    } while (watch.Time() < ms);
}

// Dispatches events until the condition holds; false when the time ran out.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
    wxStopWatch watch;
    while (!done()) {
        if (watch.Time() > timeoutMs) {
            return false;
        }
        Pump(5);
    }
    return true;
}

// Waits until the window manager has shown and placed the window: its client
// area holds over three looks in a row. Clicks before that can land beside
// their target.
inline bool WaitUntilPlaced(wxWindow* window) {
    if (!PumpUntil([&] { return window->IsShownOnScreen(); })) {
        return false;
    }
    wxRect last;
    int iStill = 0;
    return PumpUntil([&] {
        Pump(100);
        const wxRect now(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
        iStill = now == last ? iStill + 1 : 0;
        last = now;
        return iStill >= 3;
    });
}

// Saves the whole screen as build/screenshots/<name>.png.
inline void SaveScreenshot(const std::string& name) {
    Pump(200);
    const wxSize screen = wxGetDisplaySize();
    SaveScreenArea(wxRect(wxPoint(0, 0), screen), std::string(OSTREL_BINARY_DIR) + "/screenshots",
                   name);
}
