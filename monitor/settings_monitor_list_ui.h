// The monitor table's settings page: which property identifiers the table
// shows as columns. Shown modally on its own by the table's Settings button.
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <vector>

class wxListCtrl;

class CSettings_monitor_list : public wxDialog {
public:
    static constexpr int kPropertiesID = 1111;
    static constexpr int kSelectedID = 1114;
    static constexpr int kAddID = 1115;
    static constexpr int kRemoveID = 1083;
    static constexpr int kOKID = 1118;

    explicit CSettings_monitor_list(wxWindow* pParent);

    // Appends the identifiers to m_SelectedIDs; call once before showing.
    void SetSelectedProperties(const std::vector<uint8_t>& vIDs);
    int ShowModal() override;

    // In: the table's identifiers. Out: the "Selected Properties" rows, top to
    // bottom; only the OK button rebuilds it.
    std::vector<uint8_t> m_SelectedIDs;

    wxListCtrl& Selected() { return *m_Selected; }
    wxListCtrl& Properties() { return *m_Properties; }

private:
    void OnInitDialog();
    void OnAdd();
    void OnRemove();
    void OnButtonOK();
    static void AddPropertyRow(wxListCtrl& list, uint8_t cID, const wxString& sName);
    static void MoveRow(wxListCtrl& from, long iRow, wxListCtrl& to);
    static void MoveSelectedRows(wxListCtrl& from, wxListCtrl& to);

    wxListCtrl* m_Selected = nullptr;
    wxListCtrl* m_Properties = nullptr;
};
