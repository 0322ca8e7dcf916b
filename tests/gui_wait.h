// Waits of the window tests that run their windows from the application's
// yield: the windows keep painting and answering while a test waits.
#pragma once

#include <wx/app.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <functional>

// Dispatches events for ms milliseconds, painting as it goes.
inline void Pump(int ms) {
    wxStopWatch watch;
    do {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    } while (watch.Time() < ms);
}

// Pumps until the condition holds, at most ms; true when it held.
inline bool PumpUntil(const std::function<bool()>& done, int ms = 20000) {
    wxStopWatch watch;
    while (!done()) {
        if (watch.Time() > ms) {
            return done();
        }
        Pump(5);
    }
    return true;
}
