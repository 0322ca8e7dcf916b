#include "ui/message_box_ui.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/textwrapper.h>

#include "core/logging.h"
#include "ui/screen_place_ui.h"

namespace {

// The text broken into lines no wider than the width, at spaces where it can.
class CWrappedText : public wxTextWrapper {
public:
    wxString Wrap(wxWindow* pWindow, const wxString& text, int iWidth) {
        wxTextWrapper::Wrap(pWindow, text, iWidth);
        return m_Text;
    }

protected:
    void OnOutputLine(const wxString& line) override { m_Text += line; }
    void OnNewLine() override { m_Text += '\n'; }

private:
    wxString m_Text;
};

// The main window when it is shown.
wxWindow* ShownMainWindow() {
    wxWindow* pWindow = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    return pWindow != nullptr && pWindow->IsShown() ? pWindow : nullptr;
}

// Half the width of the screen the window is on: a long line wraps there.
int WrapWidth(wxWindow* pWindow) {
    const int iScreen = wxDisplay::GetFromWindow(pWindow);
    return wxDisplay(iScreen == wxNOT_FOUND ? 0u : unsigned(iScreen)).GetClientArea().width / 2;
}

// The box's answer; Esc or the close box answers OK or No.
int AnswerOf(int iResult, bool yesNo) {
    switch (iResult) {
        case wxID_YES:
            return IDYES;
        case wxID_NO:
            return IDNO;
        case wxID_OK:
            return IDOK;
        default:
            return yesNo ? IDNO : IDOK;
    }
}

}  // namespace

int ShowWxMessageBox(const std::string& text, int iType) {
    const bool yesNo = iType == MB_YESNO;
    wxString caption = wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("Ostrel");
    // Owned by and centred on the window that raised it, else the main window.
    wxWindow* pParent = BoxOwner(ShownMainWindow());
    // Device and log texts are single-byte Latin-1.
    wxString message(text.c_str(), wxConvISO8859_1);
    wxGenericMessageDialog box(pParent, message, caption,
                               yesNo ? (wxYES_NO | wxICON_QUESTION) : (wxOK | wxICON_INFORMATION));
    if (pParent != nullptr) {
        box.SetMessage(CWrappedText().Wrap(pParent, message, WrapWidth(pParent)));
    }
    box.Bind(wxEVT_SHOW, [&box](wxShowEvent& event) {
        if (event.IsShown()) {
            CentreOnOwner(&box);
        }
        event.Skip();
    });
    return AnswerOf(box.ShowModal(), yesNo);
}

void InstallWxMessageBoxSink() {
    SetMessageBoxSink(ShowWxMessageBox);
}
