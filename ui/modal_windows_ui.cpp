#include "ui/modal_windows_ui.h"

#include <wx/app.h>
#include <wx/toplevel.h>

#include <vector>

namespace {

// A modal window running and the control that had the focus when it opened.
struct COpened {
    wxDialog* pDialog;
    wxWeakRef<wxWindow> pFocus;
};

// The modal windows running, innermost last, as their loops report them (the
// GTK file chooser is not among the toolkit's top-level windows).
std::vector<COpened>& Opened() {
    static std::vector<COpened> vOpened;
    return vOpened;
}

// True when the modal window blocks the top-level window: every window but
// itself and the windows it opened.
bool IsBlockedBy(wxWindow* pWindow, wxDialog* pModal) {
    for (wxWindow* pUp = pWindow; pUp != nullptr; pUp = pUp->GetParent()) {
        if (pUp == pModal) {
            return false;
        }
    }
    return true;
}

}  // namespace

CModalWindows::CModalWindows() {
    Register();
    wxEvtHandler::AddFilter(this);
}

CModalWindows::~CModalWindows() {
    wxEvtHandler::RemoveFilter(this);
}

wxDialog* CModalWindows::Innermost() {
    for (auto it = Opened().rbegin(); it != Opened().rend(); ++it) {
        if (it->pDialog->IsShown() && !it->pDialog->IsBeingDeleted()) {
            return it->pDialog;
        }
    }
    return nullptr;
}

int CModalWindows::Enter(wxDialog* pDialog) {
    wxWindow* pFocus = wxWindow::FindFocus();
    // Just after another modal window closed, in the same handler, the focus
    // given back to its owner has not arrived yet. With no focus else, the
    // toolkit's choice stands.
    if (pFocus == nullptr && m_pReturnedTo != nullptr &&
        wxGetTopLevelParent(m_pReturnedTo) == pDialog->GetParent()) {
        pFocus = m_pReturnedTo;
    }
    Opened().push_back({pDialog, pFocus});
    return wxID_NONE;
}

void CModalWindows::Exit(wxDialog* pDialog) {
    // Modal loops nest: the one that ends is the last one entered.
    if (Opened().empty() || Opened().back().pDialog != pDialog) {
        return;
    }
    wxWindow* pFocus = Opened().back().pFocus;
    Opened().pop_back();
    if (pFocus == nullptr || !pFocus->IsShownOnScreen() || !pFocus->IsEnabled()) {
        return;
    }
    wxWindow* pTop = wxGetTopLevelParent(pFocus);
    wxDialog* pModal = Innermost();
    if (pTop == nullptr || (pModal != nullptr && IsBlockedBy(pTop, pModal))) {
        return;
    }
    pTop->Raise();
    pFocus->SetFocus();
    m_pReturnedTo = pFocus;
}

int CModalWindows::FilterEvent(wxEvent& event) {
    if (event.GetEventType() == wxEVT_IDLE) {
        m_pReturnedTo = nullptr;
        return Event_Skip;
    }
    if (event.GetEventType() != wxEVT_ACTIVATE ||
        !static_cast<wxActivateEvent&>(event).GetActive()) {
        return Event_Skip;
    }
    auto* pActivated = wxDynamicCast(event.GetEventObject(), wxWindow);
    wxDialog* pModal = Innermost();
    if (pActivated == nullptr || pModal == nullptr || !IsBlockedBy(pActivated, pModal)) {
        return Event_Skip;
    }
    // Presented once the activation is through, if it still takes the input.
    wxWeakRef<wxDialog> modal(pModal);
    wxTheApp->CallAfter([modal] {
        if (modal != nullptr && modal == Innermost()) {
            modal->Raise();
        }
    });
    return Event_Skip;
}
