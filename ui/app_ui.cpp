#include <wx/app.h>

#include "core/strings.h"
#include "platform/instance_guard.h"
#include "platform/instance_guard_ui.h"
#include "ui/assert_handler_ui.h"
#include "ui/message_box_ui.h"
#include "ui/ostrel_dlg_ui.h"

class COstrelApp : public wxApp {
public:
    bool OnInit() override {
        SetAppDisplayName(wxString::FromUTF8(LoadResString(116)));
        InstallWxMessageBoxSink();
        auto* frame = new COstrelDlg(nullptr);
        frame->Show();
        AnswerInstanceProbes();
        return true;
    }
};

wxIMPLEMENT_APP_NO_MAIN(COstrelApp);

int main(int argc, char** argv) {
    // First, before anything else is set up: a second start ends here with exit
    // code 0, having touched no file.
    RunSingleInstanceGuard();
    InstallToolkitAssertHandler();
    return wxEntry(argc, argv);
}
