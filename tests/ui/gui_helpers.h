// Helpers of the window tests: the pump the tests wait with, and screenshots.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <functional>
#include <string>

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

// Saves the whole screen as build/screenshots/<name>.png.
inline void SaveScreenshot(const std::string& name) {
    Pump(200);
    const wxSize screen = wxGetDisplaySize();
    SaveScreenArea(wxRect(wxPoint(0, 0), screen), std::string(OSTREL_BINARY_DIR) + "/screenshots",
                   name);
}
