/*
 * Builds the FYI message box as a wx dialog and connects it to the shared FYI logic. The caller
 * fills the box's public members, and ShowModal applies them in OnInitDialog (buttons, tick,
 * message, size and place) before the modal loop starts. A button stores its result and the tick,
 * then ends the box with wxID_OK. CWxFYIBoxHost copies an FYIBoxRequest into a new box on each
 * call and reads the answer back out. The two free functions run RunFYIBox and
 * RunLockingFYIMessageBox on such a host.
 */
#include "ui/fyi_box_ui.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>
#include <wx/textwrapper.h>

#include <algorithm>

#include "core/options.h"
#include "platform/wx_text_ui.h"
#include "ui/screen_place_ui.h"

namespace {

constexpr char kCaption[] = "FYI Message";
constexpr char kDoNotShowText[] = "Do not show this message box again";

// The text control shows line feeds; the messages carry CR LF.
wxString MessageForDisplay(const std::string& text) {
    // CR LF is replaced before lone CR, so each CR LF becomes one line feed instead of two.
    wxString shown = Latin1ToWx(text);
    shown.Replace("\r\n", "\n");
    shown.Replace("\r", "\n");
    return shown;
}

// Counts the lines a text takes when wrapped to a width.
class CLineCounter : public wxTextWrapper {
public:
    int Count(wxWindow* pWindow, const wxString& text, int iWidth) {
        // The count restarts at 1 on each call, and the wrapper adds one for each line break,
        // whether from the text or from wrapping. For example, "a\nb" that fits the width gives 2.
        m_iLines = 1;
        Wrap(pWindow, text, iWidth);
        return m_iLines;
    }

protected:
    void OnOutputLine(const wxString&) override {}
    void OnNewLine() override { ++m_iLines; }

private:
    int m_iLines = 1;
};

}  // namespace

CLockingFYIMessageBox::CLockingFYIMessageBox(wxWindow* pParent)
    : wxDialog(pParent, wxID_ANY, kCaption, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    // This default caption stays unless RunFYIDialog passes a non-empty sOK.
    m_csOK = "OK";

    auto* icon = new wxStaticBitmap(this, wxID_ANY,
                                    wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX));
    // The starting size matches the least size in FitMessage, which later sets the real minimum.
    m_pMessage = new wxTextCtrl(this, kMessageID, wxEmptyString, wxDefaultPosition,
                                ConvertDialogToPixels(wxSize(236, 67)),
                                wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP | wxBORDER_NONE);
    // The borderless control takes the dialog's colour, so the message reads as plain text on the
    // box.
    m_pMessage->SetBackgroundColour(GetBackgroundColour());
    m_pDoNotShow = new wxCheckBox(this, kDoNotShowID, kDoNotShowText);
    m_pLeft = new wxButton(this, kLeftButtonID, "Left button");
    m_pOK = new wxButton(this, kOKButtonID, "OK");
    m_pRight = new wxButton(this, kRightButtonID, "Right button");
    const wxSize sideButton = ConvertDialogToPixels(wxSize(71, 14));
    m_pLeft->SetMinSize(wxSize(sideButton.x, -1));
    m_pRight->SetMinSize(wxSize(sideButton.x, -1));
    m_pOK->SetMinSize(wxSize(ConvertDialogToPixels(wxSize(50, 14)).x, -1));
    m_pOK->SetDefault();

    const int gap = ConvertDialogToPixels(wxSize(7, 0)).x;
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(icon, 0, wxRIGHT, gap);
    top->Add(m_pMessage, 1, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // Hidden side buttons keep their room so that OK stays in the middle.
    buttons->Add(m_pLeft, 0, wxRESERVE_SPACE_EVEN_IF_HIDDEN);
    buttons->AddStretchSpacer();
    buttons->Add(m_pOK);
    buttons->AddStretchSpacer();
    buttons->Add(m_pRight, 0, wxRESERVE_SPACE_EVEN_IF_HIDDEN);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(top, 1, wxEXPAND | wxALL, gap);
    column->Add(m_pDoNotShow, 0, wxLEFT | wxRIGHT, gap);
    column->Add(buttons, 0, wxEXPAND | wxALL, gap);
    SetSizerAndFit(column);

    m_pLeft->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnButton(-1); });
    m_pOK->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnButton(0); });
    m_pRight->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnButton(1); });
    // Esc and the close box store nothing and set no result.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE)
            EndModal(wxID_CANCEL);
        else
            event.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(wxID_CANCEL); });
    // Centred on the owner once its size is final (OnInitDialog) and once shown.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        if (event.IsShown()) {
            // Centring again when shown covers any change in size after OnInitDialog.
            CentreOnOwner(this);
        }
        event.Skip();
    });
}

int CLockingFYIMessageBox::ShowModal() {
    // The members are applied only here, so anything set after construction and before ShowModal
    // takes effect.
    OnInitDialog();
    return wxDialog::ShowModal();
}

void CLockingFYIMessageBox::OnInitDialog() {
    if (m_iRID < 0 || m_iRID >= kFYIMessageCount)
        m_iRID = 0;
    // The table holds references to the members, so the captions and flags are read as they stand
    // at this call.
    const struct {
        wxButton* pButton;
        bool bShow;
        const std::string& csCaption;
    } buttons[] = {{m_pLeft, m_bShowLeft, m_csLeft},
                   {m_pRight, m_bShowRight, m_csRight},
                   {m_pOK, m_bShowOK, m_csOK}};
    for (const auto& button : buttons) {
        button.pButton->Show(button.bShow);
        // A hidden button keeps its old label.
        if (button.bShow)
            button.pButton->SetLabel(Latin1ToWx(button.csCaption));
    }
    m_pDoNotShow->SetValue(m_bDoNotShow != 0);
    m_pMessage->ChangeValue(MessageForDisplay(m_csMessage));
    m_pMessage->SetInsertionPoint(0);
    // FitMessage measures the text, so it must run after ChangeValue. Layout and Fit then grow the
    // dialog to the new minimum.
    FitMessage();
    Layout();
    Fit();
    CentreOnOwner(this);
    if (m_bShowOK)
        m_pOK->SetFocus();
}

// The message grows to show its whole text, up to half the screen's height; a
// longer one scrolls.
void CLockingFYIMessageBox::FitMessage() {
    const wxSize least = ConvertDialogToPixels(wxSize(236, 67));
    // The text control's own margins and the scroll bar it may keep.
    const int iMargins = ConvertDialogToPixels(wxSize(12, 0)).x;
    wxClientDC dc(m_pMessage);
    dc.SetFont(m_pMessage->GetFont());
    // Lines are counted at the least width less the margins, the space the text really has.
    const int iLines = CLineCounter().Count(m_pMessage, m_pMessage->GetValue(), least.x - iMargins);
    const int iScreen = wxDisplay::GetFromWindow(this);
    // A window not on any display falls back to display 0.
    const int iDisplay =
        wxDisplay(iScreen == wxNOT_FOUND ? 0u : unsigned(iScreen)).GetClientArea().height;
    // With a character height of 16, ten lines want 176 pixels. The result is clamped between the
    // least height and half the display: on a display of 1000, 40 lines (656) are cut to 500. The
    // std::max keeps the clamp's lower bound at or below its upper bound on a small display.
    const int iWanted = (iLines + 1) * dc.GetCharHeight();
    m_pMessage->SetMinSize(
        wxSize(least.x, std::clamp(iWanted, least.y, std::max(least.y, iDisplay / 2))));
}

void CLockingFYIMessageBox::OnButton(int iReturn) {
    m_iReturn = iReturn;
    CloseBox();
}

void CLockingFYIMessageBox::CloseBox() {
    // The tick is stored only on this button path; Esc and the close box skip it.
    m_bDoNotShow = m_pDoNotShow->GetValue() ? 1 : 0;
    EndModal(wxID_OK);
}

FYIBoxAnswer CWxFYIBoxHost::RunFYIDialog(const FYIBoxRequest& request, bool bDoNotShow) {
    CLockingFYIMessageBox box(m_pParent);
    box.m_iRID = request.iRID;
    // The box starts with iCancelResult, so Esc or the close box returns that value as the result.
    box.m_iReturn = request.iCancelResult;
    box.m_bShowLeft = request.bShowLeft;
    box.m_csLeft = request.sLeft;
    box.m_bShowOK = request.bShowOK;
    if (!request.sOK.empty())
        box.m_csOK = request.sOK;
    box.m_bShowRight = request.bShowRight;
    box.m_csRight = request.sRight;
    box.m_bDoNotShow = bDoNotShow ? 1 : 0;
    box.m_csMessage = request.sMessage;
    FYIBoxAnswer answer;
    // bByButton is true only when a button ended the box.
    answer.bByButton = box.ShowModal() == wxID_OK;
    answer.iResult = box.m_iReturn;
    answer.bDoNotShow = box.m_bDoNotShow != 0;
    return answer;
}

bool CWxFYIBoxHost::SaveOptions() {
    return g_Options.Save();
}

int ShowWxFYIBox(wxWindow* pParent, ISettingsOpener& settings, const FYIBoxRequest& request) {
    // Each call makes its own host for that one run.
    CWxFYIBoxHost host(pParent, settings);
    return RunFYIBox(host, request);
}

int WxLockingFYIMessageBox(wxWindow* pParent, ISettingsOpener& settings, int iMessageID,
                           bool bForced) {
    CWxFYIBoxHost host(pParent, settings);
    return RunLockingFYIMessageBox(host, iMessageID, bForced);
}
