#include "ui/screen_place_ui.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/stopwatch.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <algorithm>

#include "core/logging.h"
#include "ui/modal_windows_ui.h"

namespace {

wxRect WorkArea(const wxWindow* pWindow) {
    const int iScreen = wxDisplay::GetFromWindow(pWindow);
    return wxDisplay(iScreen == wxNOT_FOUND ? 0u : unsigned(iScreen)).GetClientArea();
}

// Moves a shown window back to its place when the window manager puts it
// elsewhere as it maps it (GTK maps it at 0,0, marked as the program's own
// place, whatever place was asked for before it showed). The toolkit passes a
// move on only when the place differs from the one it last asked for: a step
// aside first, then the place. Only that first placement is corrected, never a
// move after it, which is the user's: this ends once the window stands at its
// place, at the first move after its own that it did not ask for, and when the
// window is activated before any move (the window manager reports its
// placement before it gives a mapped window the focus). A window that neither
// moves nor takes the focus is left after two seconds.
class CPlacer : public wxEvtHandler {
public:
    CPlacer(wxWindow* pWindow, const wxPoint& place) : m_pWindow(pWindow), m_Place(place) {
        m_pWindow->Bind(wxEVT_MOVE, &CPlacer::OnMove, this);
        m_pWindow->Bind(wxEVT_ACTIVATE, &CPlacer::OnActivate, this);
        m_pWindow->Bind(wxEVT_DESTROY, &CPlacer::OnDestroy, this);
    }

private:
    static constexpr long kGiveUpMs = 2000;
    static constexpr int kMostMoves = 4;

    void OnMove(wxMoveEvent& event) {
        event.Skip();
        const wxPoint at = m_pWindow->GetPosition();
        const wxPoint aside = m_Place + wxPoint(0, 1);
        const bool bOwnMove = m_iMoves > 0 && at == aside;
        if (at == m_Place || m_Watch.Time() > kGiveUpMs || m_iMoves >= kMostMoves ||
            (m_bOwnMoveSeen && !bOwnMove)) {
            Finish();
            return;
        }
        m_bOwnMoveSeen = m_bOwnMoveSeen || bOwnMove;
        m_iMoves++;
        m_pWindow->Move(at == aside ? m_Place : aside);
    }
    void OnActivate(wxActivateEvent& event) {
        event.Skip();
        if (event.GetActive() && m_iMoves == 0) {
            Finish();
        }
    }
    void OnDestroy(wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() == m_pWindow) {
            Finish();
        }
    }
    void Finish() {
        if (m_bFinished) {
            return;
        }
        m_bFinished = true;
        m_pWindow->Unbind(wxEVT_MOVE, &CPlacer::OnMove, this);
        m_pWindow->Unbind(wxEVT_ACTIVATE, &CPlacer::OnActivate, this);
        m_pWindow->Unbind(wxEVT_DESTROY, &CPlacer::OnDestroy, this);
        wxTheApp->CallAfter([this] { delete this; });
    }

    wxWindow* m_pWindow;
    wxPoint m_Place;
    wxStopWatch m_Watch;
    int m_iMoves = 0;
    bool m_bOwnMoveSeen = false;  // a move this asked for has come
    bool m_bFinished = false;
};

}  // namespace

void PlaceWithinScreen(wxWindow* pWindow, const wxPoint& at) {
    const wxRect area = WorkArea(pWindow->GetParent() ? pWindow->GetParent() : pWindow);
    wxSize size = pWindow->GetSize();
    size.IncTo(pWindow->GetBestSize());
    wxPoint place;
    place.x = std::max(std::min(at.x, area.GetRight() + 1 - size.x), area.x);
    place.y = std::max(std::min(at.y, area.GetBottom() + 1 - size.y), area.y);
    pWindow->Move(place);
    if (pWindow->IsShown()) {
        new CPlacer(pWindow, place);
    }
}

void CentreOnOwner(wxWindow* pWindow) {
    wxWindow* pOwner = pWindow->GetParent();
    wxRect owner;
    if (pOwner != nullptr && pOwner->IsShown()) {
        // Its client area as the display has it.
        owner = wxRect(pOwner->ClientToScreen(wxPoint(0, 0)), pOwner->GetClientSize());
    } else {
        owner = WorkArea(pWindow);
    }
    // While a top-level window is being shown its size can read as its frame's
    // alone: the size its contents take is the least.
    wxSize size = pWindow->GetSize();
    size.IncTo(pWindow->GetBestSize());
    PlaceWithinScreen(pWindow, wxPoint(owner.x + (owner.width - size.x) / 2,
                                       owner.y + (owner.height - size.y) / 2));
}

void CentreOnOwnerWhenShown(wxWindow* pWindow) {
    CentreOnOwner(pWindow);
    pWindow->Bind(wxEVT_SHOW, [pWindow](wxShowEvent& event) {
        if (event.IsShown()) {
            CentreOnOwner(pWindow);
        }
        event.Skip();
    });
}

wxWindow* BoxOwner(wxWindow* pFallback) {
    // The modal window that takes the input: its handlers raised the box, or
    // a timer did while it ran.
    if (wxWindow* pModal = CModalWindows::Innermost()) {
        return pModal;
    }
    if (CBoxOwnerScope::Current() != nullptr) {
        auto* pNamed = static_cast<wxWindow*>(CBoxOwnerScope::Current());
        return pNamed->IsShown() && !pNamed->IsBeingDeleted() ? pNamed : pFallback;
    }
    // Raised by no window (a timer's, a poll's): the one the user works in.
    for (wxWindow* pWindow : wxTopLevelWindows) {
        auto* pTop = dynamic_cast<wxTopLevelWindow*>(pWindow);
        if (pTop != nullptr && pTop->IsShown() && pTop->IsActive() && !pTop->IsBeingDeleted()) {
            return pTop;
        }
    }
    return pFallback;
}
