// The About box: product, version and build date, the link to the maker's home
// page, and the feedback sent to the maker's web service.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxButton;
class wxTextCtrl;
class URLLinkButton;

class CAboutDlg : public wxDialog {
public:
    enum {
        IDC_WEB_LINK = 1001,
        IDC_VERSION_INFO = 1002,
        IDC_COMMENTS = 1003,
        IDC_SEND = 1004,
        IDC_EXIT = 1017,
        IDC_LOGO = 1018
    };

    explicit CAboutDlg(wxWindow* pParent);

    void OnSendFeedback();
    void OnWebLink();
    void OnExit();

    std::string m_csProductName;
    std::string m_csVersion;
    std::string m_csCompileDate;
    wxButton* m_btnSend = nullptr;
    URLLinkButton* m_WebLink = nullptr;
    wxTextCtrl* m_pComments = nullptr;
    wxTextCtrl* m_pVersionInfo = nullptr;
};

// Sets the referral tag, the product texts and the version information.
void FillAboutBox(CAboutDlg& dialog);
// COstrelDlg::OnAbout: fills and runs the About box modally on pParent.
void RunAboutBox(wxWindow* pParent);
