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

}  // namespace

int ShowWxMessageBox(const std::string& text, int iType) {
    const bool yesNo = iType == MB_YESNO;
    wxString caption = wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("Ostrel");
    // Centred on the main window (not on whatever window was active last).
    wxWindow* pParent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (pParent != nullptr && !pParent->IsShown()) {
        pParent = nullptr;
    }
    // Device and log texts are single-byte Latin-1.
    wxString message(text.c_str(), wxConvISO8859_1);
    // A long line wraps at half the screen's width.
    const int iScreen = pParent ? wxDisplay::GetFromWindow(pParent) : wxNOT_FOUND;
    const int iWidth =
        wxDisplay(iScreen == wxNOT_FOUND ? 0u : unsigned(iScreen)).GetClientArea().width / 2;
    wxGenericMessageDialog box(pParent, message, caption,
                               yesNo ? (wxYES_NO | wxICON_QUESTION) : (wxOK | wxICON_INFORMATION));
    if (pParent != nullptr) {
        box.SetMessage(CWrappedText().Wrap(pParent, message, iWidth));
    }
    box.Bind(wxEVT_SHOW, [&box](wxShowEvent& event) {
        if (event.IsShown()) {
            CentreOnOwner(&box);
        }
        event.Skip();
    });
    switch (box.ShowModal()) {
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

void InstallWxMessageBoxSink() {
    SetMessageBoxSink(ShowWxMessageBox);
}
