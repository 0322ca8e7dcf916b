#include "ui/message_box_ui.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include "core/logging.h"

int ShowWxMessageBox(const std::string& text, int iType) {
    const bool yesNo = iType == MB_YESNO;
    wxString caption = wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("Ostrel");
    // Device and log texts are single-byte Latin-1.
    wxGenericMessageDialog box(nullptr, wxString(text.c_str(), wxConvISO8859_1), caption,
                               yesNo ? (wxYES_NO | wxICON_QUESTION) : (wxOK | wxICON_INFORMATION));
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
