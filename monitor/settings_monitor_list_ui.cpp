/*
 * Runs the monitor table's settings dialog, which has two report lists: the offered properties on
 * the left and the chosen ones on the right. Each row stores its identifier only as three-digit
 * text in its first column, and RowID parses it back. SetSelectedProperties seeds m_SelectedIDs,
 * and ShowModal rebuilds both lists from the offered table, moving matching rows across in that
 * order. Add and Remove move highlighted rows between the lists, and only OK writes the right list
 * back into m_SelectedIDs.
 */
#include "monitor/settings_monitor_list_ui.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <cstdlib>

#include "core/strings.h"
#include "monitor/offered_properties.h"
#include "platform/wx_text_ui.h"

namespace {

constexpr unsigned kTextID = 382;
constexpr unsigned kTextProperty = 383;

wxListCtrl* MakeList(wxWindow* pParent, int id) {
    auto* pList = new wxListCtrl(pParent, id, wxDefaultPosition, pParent->FromDIP(wxSize(250, 300)),
                                 wxLC_REPORT | wxBORDER_THEME);
    pList->AppendColumn(Latin1ToWx(LoadResString(kTextID)), wxLIST_FORMAT_LEFT, 50);
    pList->AppendColumn(Latin1ToWx(LoadResString(kTextProperty)), wxLIST_FORMAT_LEFT, 175);
    return pList;
}

// The identifier of a row, read back from its first column.
uint8_t RowID(const wxListCtrl& list, long iRow) {
    // Base 10 reads the zero-padded text as decimal, so "007" gives 7 and not an octal value; text
    // that is not a number gives 0.
    return static_cast<uint8_t>(std::strtol(list.GetItemText(iRow, 0).utf8_str(), nullptr, 10));
}

}  // namespace

CSettings_monitor_list::CSettings_monitor_list(wxWindow* pParent)
    : wxDialog(pParent, wxID_ANY, "Monitor Table::Settings") {
    auto* pAvailableBox = new wxStaticBoxSizer(wxVERTICAL, this, "Properties");
    m_Properties = MakeList(pAvailableBox->GetStaticBox(), kPropertiesID);
    pAvailableBox->Add(m_Properties, 1, wxEXPAND | wxALL, FromDIP(4));
    auto* pSelectedBox = new wxStaticBoxSizer(wxVERTICAL, this, "Selected Properties");
    m_Selected = MakeList(pSelectedBox->GetStaticBox(), kSelectedID);
    pSelectedBox->Add(m_Selected, 1, wxEXPAND | wxALL, FromDIP(4));

    // OK is not the default button: Enter, Esc and the close box do not confirm.
    auto* pButtons = new wxBoxSizer(wxVERTICAL);
    pButtons->AddStretchSpacer(1);
    pButtons->Add(new wxButton(this, kAddID, "Add"), 0, wxEXPAND | wxBOTTOM, FromDIP(4));
    pButtons->Add(new wxButton(this, kRemoveID, "Remove"), 0, wxEXPAND);
    pButtons->AddStretchSpacer(2);
    pButtons->Add(new wxButton(this, kOKID, "OK"), 0, wxEXPAND);
    SetAffirmativeId(wxID_NONE);
    // Escape ends the dialog with wxID_CANCEL, leaving m_SelectedIDs as it was given, while every
    // other key goes on through Skip.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            EndModal(wxID_CANCEL);
            return;
        }
        event.Skip();
    });

    auto* pTop = new wxBoxSizer(wxHORIZONTAL);
    pTop->Add(pAvailableBox, 1, wxEXPAND | wxALL, FromDIP(10));
    pTop->Add(pButtons, 0, wxEXPAND | wxTOP | wxBOTTOM, FromDIP(10));
    pTop->Add(pSelectedBox, 1, wxEXPAND | wxALL, FromDIP(10));
    SetSizerAndFit(pTop);

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, kAddID);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemove(); }, kRemoveID);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnButtonOK(); }, kOKID);
}

void CSettings_monitor_list::SetSelectedProperties(const std::vector<uint8_t>& vIDs) {
    // Appends rather than replaces, so a second call adds duplicates; OnInitDialog then finds no
    // offered row for the repeat and ignores it.
    m_SelectedIDs.insert(m_SelectedIDs.end(), vIDs.begin(), vIDs.end());
}

int CSettings_monitor_list::ShowModal() {
    // Rebuilding before each show discards row moves left over from a cancelled showing.
    OnInitDialog();
    return wxDialog::ShowModal();
}

// The lists are filled anew each time the page opens.
void CSettings_monitor_list::OnInitDialog() {
    m_Properties->DeleteAllItems();
    m_Selected->DeleteAllItems();
    for (size_t k = 0; k < kOfferedPropertyCount; k++) {
        AddPropertyRow(*m_Properties, OfferedPropertyID(k), Latin1ToWx(OfferedPropertyName(k)));
    }
    // Identifiers the page does not offer are not shown.
    for (uint8_t cID : m_SelectedIDs) {
        // Searching once per identifier puts the selected rows in m_SelectedIDs order, so {5, 2}
        // gives 005 above 002.
        for (long i = 0; i < m_Properties->GetItemCount(); i++) {
            if (RowID(*m_Properties, i) == cID) {
                MoveRow(*m_Properties, i, *m_Selected);
                break;
            }
        }
    }
}

void CSettings_monitor_list::AddPropertyRow(wxListCtrl& list, uint8_t cID, const wxString& sName) {
    // Inserting at the item count appends the row; "%03d" pads, so 7 is shown as "007".
    const long iRow = list.InsertItem(list.GetItemCount(), wxString::Format("%03d", cID));
    list.SetItem(iRow, 1, sName);
}

void CSettings_monitor_list::MoveRow(wxListCtrl& from, long iRow, wxListCtrl& to) {
    AddPropertyRow(to, RowID(from, iRow), from.GetItemText(iRow, 1));
    // Both columns are read before the row is deleted, since deleting shifts every later row up by
    // one.
    from.DeleteItem(iRow);
}

// The selected rows arrive at the end of the other list in their order.
void CSettings_monitor_list::MoveSelectedRows(wxListCtrl& from, wxListCtrl& to) {
    // Each search restarts from -1 because MoveRow deletes the found row and shifts the indices;
    // the loop ends once no highlighted row is left.
    for (long i = from.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
         i = from.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        MoveRow(from, i, to);
    }
}

void CSettings_monitor_list::OnAdd() {
    MoveSelectedRows(*m_Properties, *m_Selected);
}

void CSettings_monitor_list::OnRemove() {
    MoveSelectedRows(*m_Selected, *m_Properties);
}

void CSettings_monitor_list::OnButtonOK() {
    m_SelectedIDs.clear();
    // Reads the rows top to bottom, so the table gets the order the list shows.
    for (long i = 0; i < m_Selected->GetItemCount(); i++) {
        m_SelectedIDs.push_back(RowID(*m_Selected, i));
    }
    EndModal(wxID_OK);
}
