// The "Write Value" dialog and the wx side of the write command.
#pragma once

#include <wx/dialog.h>

#include "ui/write_command.h"

class wxComboBox;
class wxTextCtrl;
class CBACnetDevice;
class CBACnetElement;
class CBACnetEngine;

class CWriteDlg : public wxDialog {
public:
    enum { IDC_DESCRIPTION = 1040, IDC_VALUE = 1041, IDC_PRIORITY = 1075 };

    // Shows the values; on "Write" reads them back into values, whose value
    // text then is a number (ParseWriteValue).
    CWriteDlg(wxWindow* pParent, WriteDialogValues& values);

private:
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    WriteDialogValues& m_Values;
    wxComboBox* m_cbPriority = nullptr;
    wxTextCtrl* m_pDescription = nullptr;
    wxTextCtrl* m_pValue = nullptr;
};

// COstrelDlg::OnMenuWrite: the write command with the dialog parented on pParent.
void RunWriteCommand(wxWindow* pParent, CBACnetEngine& engine, CBACnetDevice* pDevice,
                     CBACnetElement* pElement);
