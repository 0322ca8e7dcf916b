#include <wx/app.h>

#include "core/strings.h"
#include "ui/message_box_ui.h"
#include "ui/ostrel_dlg_ui.h"

class COstrelApp : public wxApp {
public:
    bool OnInit() override {
        SetAppDisplayName(wxString::FromUTF8(LoadResString(116)));
        InstallWxMessageBoxSink();
        auto* frame = new COstrelDlg(nullptr);
        frame->Show();
        return true;
    }
};

wxIMPLEMENT_APP(COstrelApp);
