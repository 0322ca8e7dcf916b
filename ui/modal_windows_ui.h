// The program's modal windows among its other windows. A click on a window
// that a modal window blocks brings the modal window forward: the window
// manager raises and activates the clicked window, and the activation is
// answered by presenting the modal window above it. When a modal window
// closes, the focus goes back to the window and the control that had it when
// it opened. The main window keeps one for its lifetime.
#pragma once

#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/modalhook.h>
#include <wx/weakref.h>

class CModalWindows : public wxModalDialogHook, public wxEventFilter {
public:
    CModalWindows();
    ~CModalWindows() override;
    CModalWindows(const CModalWindows&) = delete;
    CModalWindows& operator=(const CModalWindows&) = delete;

    // The innermost modal window shown now (the one that takes the input),
    // nullptr when none is.
    static wxDialog* Innermost();

protected:
    int Enter(wxDialog* pDialog) override;
    void Exit(wxDialog* pDialog) override;
    int FilterEvent(wxEvent& event) override;

private:
    // The control a close just gave the focus back to, until the program next goes idle.
    wxWeakRef<wxWindow> m_pReturnedTo;
};
