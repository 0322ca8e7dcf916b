/*
 * Builds the "Write Value" dialog and connects it to the write command. The constructor lays out a
 * read-only description, a read-only priority list and a value field. When the dialog is shown,
 * TransferDataToWindow fills them from the shared WriteDialogValues. On Write,
 * TransferDataFromWindow validates the value and copies it and the priority back. The wx
 * RunWriteCommand overload hands the display-free command a lambda that runs this dialog modally.
 */
#include "ui/write_dlg_ui.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include "core/logging.h"
#include "core/strings.h"
#include "platform/wx_text_ui.h"
#include "ui/write_priorities.h"

CWriteDlg::CWriteDlg(wxWindow* pParent, WriteDialogValues& values)
    : wxDialog(pParent, wxID_ANY, "Write Value"), m_Values(values) {
    auto* pTop = new wxBoxSizer(wxVERTICAL);

    auto* pDescriptionBox = new wxStaticBoxSizer(wxVERTICAL, this, "Set Property Value ");
    m_pDescription =
        new wxTextCtrl(pDescriptionBox->GetStaticBox(), IDC_DESCRIPTION, wxEmptyString,
                       wxDefaultPosition, wxSize(320, 60), wxTE_MULTILINE | wxTE_READONLY);
    pDescriptionBox->Add(m_pDescription, 1, wxEXPAND | wxALL, 4);
    pTop->Add(pDescriptionBox, 1, wxEXPAND | wxALL, 8);

    auto* pPriorityBox = new wxStaticBoxSizer(wxVERTICAL, this, "Priority");
    wxArrayString entries;
    for (int i = 0; i < kWritePriorityCount; ++i) {
        entries.Add(Latin1ToWx(WritePriorityText(i)));
    }
    m_cbPriority =
        new wxComboBox(pPriorityBox->GetStaticBox(), IDC_PRIORITY, wxEmptyString, wxDefaultPosition,
                       wxDefaultSize, entries, wxCB_READONLY | wxCB_SORT);
    pPriorityBox->Add(m_cbPriority, 0, wxEXPAND | wxALL, 4);
    pTop->Add(pPriorityBox, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);

    auto* pValueBox = new wxStaticBoxSizer(wxVERTICAL, this, "Write property");
    // Return in the value presses the default button, "Write".
    m_pValue = new wxTextCtrl(pValueBox->GetStaticBox(), IDC_VALUE, wxEmptyString,
                              wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    m_pValue->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) {
        // A synthetic Write click goes through the normal OK handling, so Enter validates exactly
        // as the button does.
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(FindWindow(wxID_OK));
        ProcessWindowEvent(click);
    });
    pValueBox->Add(m_pValue, 0, wxEXPAND | wxALL, 4);
    pTop->Add(pValueBox, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);

    auto* pButtons = new wxStdDialogButtonSizer();
    auto* pWrite = new wxButton(this, wxID_OK, "Write");
    pButtons->AddButton(pWrite);
    pButtons->AddButton(new wxButton(this, wxID_CANCEL, "Close"));
    pButtons->Realize();
    pTop->Add(pButtons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);

    pWrite->SetDefault();
    // Esc closes as "Close", so the command sees a cancel.
    SetEscapeId(wxID_CANCEL);
    SetSizerAndFit(pTop);
    CentreOnParent();
}

bool CWriteDlg::TransferDataToWindow() {
    m_pDescription->ChangeValue(Latin1ToWx(m_Values.csDescription));
    m_pValue->ChangeValue(Latin1ToWx(m_Values.csValue));
    // A stored priority outside 1-16 preselects the default, so the priority
    // shown is the one sent.
    m_cbPriority->SetSelection(PreselectedWritePriority(static_cast<int>(m_Values.iPriority)) - 1);
    // The whole value is selected, so typing replaces the old value.
    m_pValue->SetFocus();
    m_pValue->SelectAll();
    return true;
}

bool CWriteDlg::TransferDataFromWindow() {
    std::string csValue = WxToLatin1(m_pValue->GetValue());
    float fValue = 0;
    if (!ParseWriteValue(csValue, &fValue)) {
        MessageAndLog(MB_OK, "%s", LoadResString(61715).c_str());
        m_pValue->SetFocus();
        m_pValue->SelectAll();
        // Returning false keeps the dialog open with the value field focused for correction.
        return false;
    }
    // Values are written back only on a valid Write; Close leaves them as they were.
    m_Values.csValue = csValue;
    // The chosen priority is stored as the selection index plus one.
    m_Values.iPriority = static_cast<uint32_t>(m_cbPriority->GetSelection() + 1);
    return true;
}

void RunWriteCommand(wxWindow* pParent, CBACnetEngine& engine, CBACnetDevice* pDevice,
                     CBACnetElement* pElement) {
    RunWriteCommand(engine, pDevice, pElement, [pParent](WriteDialogValues& values) {
        // The dialog lives on the stack for the modal run only; any result other than wxID_OK
        // means no write.
        CWriteDlg dialog(pParent, values);
        return dialog.ShowModal() == wxID_OK;
    });
}
