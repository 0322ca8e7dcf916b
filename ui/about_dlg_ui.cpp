/*
 * Lays out the About dialog (logo and link, version text, comment field, Send and Exit buttons)
 * and connects its events to handlers. FillAboutBox must run after construction: until then the
 * product texts that OnWebLink and OnSendFeedback pass on are empty, and the version field is
 * blank. RunAboutBox builds, fills and shows it modally in that order. The feedback check and send
 * are left to SendFeedbackFromAboutBox.
 */
#include "ui/about_dlg_ui.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/generic/statbmpg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/strings.h"
#include "platform/wx_text_ui.h"
#include "ui/about_box.h"
#include "ui/url_link_button_ui.h"
#include "webclient/kelvane_com.h"

namespace {

// The host part of "scheme://host/" for the link's caption.
std::string HostName(const std::string& csUrl) {
    size_t iStart = csUrl.find("://");
    iStart = iStart == std::string::npos ? 0 : iStart + 3;
    size_t iEnd = csUrl.find('/', iStart);
    return csUrl.substr(iStart, iEnd == std::string::npos ? std::string::npos : iEnd - iStart);
}

}  // namespace

CAboutDlg::CAboutDlg(wxWindow* pParent)
    : wxDialog(pParent, wxID_ANY, "About Ostrel", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
    auto* pTop = new wxBoxSizer(wxVERTICAL);

    auto* pHead = new wxBoxSizer(wxHORIZONTAL);
    // The generic bitmap is a window of its own, so it gets mouse clicks.
    auto* pLogo = new wxGenericStaticBitmap(this, IDC_LOGO, LoadBitmapResource(135));
    pLogo->SetBackgroundColour(wxColour(0x1E, 0x44, 0x78));
    pLogo->SetCursor(wxCursor(wxCURSOR_HAND));
    // A click on the logo does the same as the link.
    pLogo->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { OnWebLink(); });
    pHead->Add(pLogo, 0, wxALL, 8);
    m_WebLink = new URLLinkButton(this, IDC_WEB_LINK, Latin1ToWx(HostName(CKelvaneCom::GetHost())));
    pHead->Add(m_WebLink, 0, wxALIGN_CENTER_VERTICAL | wxALL, 8);
    pTop->Add(pHead, 0, wxEXPAND);

    auto* pVersionBox = new wxStaticBoxSizer(wxVERTICAL, this, "Version info");
    m_pVersionInfo =
        new wxTextCtrl(pVersionBox->GetStaticBox(), IDC_VERSION_INFO, wxEmptyString,
                       wxDefaultPosition, wxSize(360, 64), wxTE_MULTILINE | wxTE_READONLY);
    pVersionBox->Add(m_pVersionInfo, 1, wxEXPAND | wxALL, 4);
    pTop->Add(pVersionBox, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);

    auto* pCommentBox = new wxStaticBoxSizer(wxVERTICAL, this, "Comments and Suggestions ");
    pCommentBox->Add(new wxStaticText(pCommentBox->GetStaticBox(), wxID_ANY,
                                      "Your comments will be sent anonymously.\nIf you require "
                                      "a response please include some contact information "
                                      "(Name, Email, Phone number...)"),
                     0, wxALL, 4);
    // No wxTE_PROCESS_ENTER: Return adds a line instead of pressing a button.
    m_pComments = new wxTextCtrl(pCommentBox->GetStaticBox(), IDC_COMMENTS, wxEmptyString,
                                 wxDefaultPosition, wxSize(360, 110), wxTE_MULTILINE);
    pCommentBox->Add(m_pComments, 1, wxEXPAND | wxALL, 4);
    pTop->Add(pCommentBox, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);

    auto* pButtons = new wxBoxSizer(wxHORIZONTAL);
    // Sized for the longer of its captions: "Please Wait..." shows while sending.
    m_btnSend = new wxButton(this, IDC_SEND, Latin1ToWx(LoadResString(207)));
    // The button is measured with each caption and given the larger size, so it does not resize
    // when the caption switches during a send.
    wxSize sendSize = m_btnSend->GetBestSize();
    m_btnSend->SetLabel(Latin1ToWx(LoadResString(208)));
    sendSize.IncTo(m_btnSend->GetBestSize());
    m_btnSend->SetMinSize(sendSize);
    auto* pExit = new wxButton(this, IDC_EXIT, "Exit");
    pButtons->AddStretchSpacer();
    pButtons->Add(m_btnSend, 0, wxRIGHT, 8);
    pButtons->Add(pExit, 0);
    pTop->Add(pButtons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);

    m_btnSend->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSendFeedback(); });
    pExit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExit(); });
    SetEscapeId(IDC_EXIT);  // Esc and the close box end the box as "Exit" does
    SetSizerAndFit(pTop);
    CentreOnParent();
    // Focus starts in the comment field, so typing can begin at once.
    m_pComments->SetFocus();
}

void CAboutDlg::OnExit() {
    EndModal(wxID_OK);
}

void CAboutDlg::OnWebLink() {
    // The product name and version come from FillAboutBox and are empty if it has not run.
    CKelvaneCom::Referral(m_csProductName, m_csVersion);
}

void CAboutDlg::OnSendFeedback() {
    // Sent as UTF-8; the limits count characters and octets.
    wxString csComment = m_pComments->GetValue();
    // The comment is passed as UTF-8 octets while csComment.length() gives its characters, so both
    // limits can be checked. m_csCompileDate goes as the notes.
    wxScopedCharBuffer utf8 = csComment.utf8_str();
    SendFeedbackFromAboutBox(
        m_csProductName, m_csVersion, m_csCompileDate, std::string(utf8.data(), utf8.length()),
        csComment.length(),
        [this](const std::string& csCaption) { m_btnSend->SetLabel(Latin1ToWx(csCaption)); });
}

void FillAboutBox(CAboutDlg& dialog) {
    dialog.m_WebLink->csReferral = ReferralTag();
    dialog.m_csProductName = ProductName();
    dialog.m_csVersion = ProductVersion();
    dialog.m_csCompileDate = CompileDateText();
    // ChangeValue sets the read-only text without sending a text-changed event.
    dialog.m_pVersionInfo->ChangeValue(Latin1ToWx(VersionInfoText()));
}

void RunAboutBox(wxWindow* pParent) {
    CAboutDlg dialog(pParent);
    FillAboutBox(dialog);
    // The dialog lives on the stack, and ShowModal returns only after Exit, Esc or the close box.
    dialog.ShowModal();
}
