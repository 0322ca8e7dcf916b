#include <wx/app.h>

#include "core/strings.h"
#include "ui/main_frame_ui.h"
#include "ui/message_box_ui.h"

class COstrelApp : public wxApp {
public:
    bool OnInit() override {
        SetAppDisplayName(wxString::FromUTF8(LoadResString(116)));
        InstallWxMessageBoxSink();
        auto* frame = new COstrelFrame();
        frame->Show();
        return true;
    }
};

wxIMPLEMENT_APP(COstrelApp);
