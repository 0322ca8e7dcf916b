// Real pointer clicks and keyboard focus of the window tests. A window just
// mapped may still move (the window manager places it, then the program moves
// it back), and a click aimed before the move lands beside its target, on
// whatever lies there. The pointer goes to its point once the window has held
// its place over a few looks, and the click follows only when the pointer
// rests on that point.
#pragma once

#include <gtest/gtest.h>
#include <wx/stopwatch.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <functional>

// The caller's pump: dispatches the windows' events for the milliseconds given.
using GuiPump = std::function<void(int)>;

// Moves the pointer to a point of the window's client area (its middle when
// none is given) once the window holds still there; false when it did not
// within 20 s.
inline bool PointAt(wxWindow* pWindow, const GuiPump& pump, wxPoint point = wxDefaultPosition) {
    if (point == wxDefaultPosition) {
        point = wxPoint(pWindow->GetClientSize().x / 2, pWindow->GetClientSize().y / 2);
    }
    wxUIActionSimulator sim;
    wxStopWatch watch;
    wxPoint last = wxDefaultPosition;
    int iStill = 0;
    while (watch.Time() < 20000) {
        const wxPoint at = pWindow->ClientToScreen(point);
        iStill = at == last && pWindow->IsShownOnScreen() ? iStill + 1 : 0;
        last = at;
        if (iStill >= 2) {
            if (wxGetMousePosition() == at) {
                return true;
            }
            sim.MouseMove(at);
            iStill = 0;
        }
        pump(30);
    }
    ADD_FAILURE() << "the window did not hold still under the pointer";
    return false;
}

// Clicks a point of the window's client area (its middle when none is given)
// once the pointer rests there.
inline void ClickIn(wxWindow* pWindow, const GuiPump& pump, wxPoint point = wxDefaultPosition,
                    int iButton = wxMOUSE_BTN_LEFT, bool bDouble = false) {
    if (!PointAt(pWindow, pump, point)) {
        return;
    }
    wxUIActionSimulator sim;
    if (bDouble) {
        sim.MouseDblClick(iButton);
    } else {
        sim.MouseClick(iButton);
    }
}

// Gives the window the keyboard focus and waits until the toolkit reports it
// (the keys a test sends go where the focus is); false when that did not come
// within 20 s.
inline bool FocusOn(wxWindow* pWindow, const GuiPump& pump) {
    pWindow->SetFocus();
    wxStopWatch watch;
    while (!pWindow->HasFocus()) {
        if (watch.Time() > 20000) {
            ADD_FAILURE() << "the window did not take the focus";
            return false;
        }
        pump(10);
    }
    return true;
}
