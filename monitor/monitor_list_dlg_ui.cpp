#include "monitor/monitor_list_dlg_ui.h"

#include <wx/bmpbuttn.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <vector>

#include "core/logging.h"
#include "core/strings.h"
#include "monitor/settings_monitor_list_ui.h"
#include "platform/wx_text_ui.h"

namespace {

constexpr unsigned kBitmapRemove = 197;
constexpr unsigned kBitmapLoad = 196;
constexpr unsigned kBitmapSave = 170;
constexpr unsigned kBitmapClose = 163;
constexpr unsigned kBitmapSettings = 159;
constexpr unsigned kTextCanNotLoad = 344;
constexpr unsigned kTextLoaded = 345;
constexpr unsigned kTextCanNotSave = 346;
constexpr unsigned kTextSaved = 347;
constexpr unsigned kTextNothingSelected = 923;
constexpr unsigned kTextNoDataNote = 1124;
// Column widths in dialog units: 75 and 100 pixels at the classic 8-point
// dialog font (1.5 pixels a unit), scaled with this system's font so that
// headers such as "Object Type" and values such as "Analog-input" fit.
constexpr int kFixedColumnDialogUnits = 50;
constexpr int kPropertyColumnDialogUnits = 67;

// The points-list file dialogs. GTK's dialogs have no default extension: the
// name the user gives is used as it stands. Save asks nothing before it
// overwrites a file.
std::string PickFile(wxWindow* pParent, bool bSave) {
    wxFileDialog dialog(pParent, wxFileSelectorPromptStr, wxEmptyString, wxEmptyString,
                        wxFileSelectorDefaultWildcardStr, bSave ? wxFD_SAVE : wxFD_OPEN);
    if (dialog.ShowModal() != wxID_OK) {
        return "";
    }
    return std::string(dialog.GetPath().fn_str());
}

wxString ColumnText(const wxListCtrl& list, int iColumn) {
    wxListItem item;
    item.SetMask(wxLIST_MASK_TEXT);
    list.GetColumn(iColumn, item);
    return item.GetText();
}

CMonitorListDlg::FilePicker& Picker() {
    static CMonitorListDlg::FilePicker picker = PickFile;
    return picker;
}

}  // namespace

CMonitorListCtrl::CMonitorListCtrl(wxWindow* pParent, wxWindowID id, const CMonitorList& model)
    : wxListCtrl(pParent, id, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | wxBORDER_THEME),
      m_Model(model) {}

wxString CMonitorListCtrl::OnGetItemText(long item, long column) const {
    return Latin1ToWx(m_Model.CellText(static_cast<size_t>(item), static_cast<size_t>(column)));
}

void CMonitorListDlg::SetFilePicker(FilePicker picker) {
    Picker() = picker ? std::move(picker) : FilePicker(PickFile);
}

CMonitorListDlg::CMonitorListDlg(wxWindow* pParent, CMonitorList& model)
    : wxDialog(pParent, wxID_ANY, "Monitor Table", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_Model(model) {
    auto* pButtons = new wxBoxSizer(wxHORIZONTAL);
    AddButton(pButtons, kLoadID, kBitmapLoad, "Load");
    AddButton(pButtons, kSaveID, kBitmapSave, "Save");
    AddButton(pButtons, kRemoveID, kBitmapRemove, "Remove");
    AddButton(pButtons, kSettingsID, kBitmapSettings, "Settings");
    wxBitmapButton* pClose = AddButton(pButtons, wxID_OK, kBitmapClose, "Close");
    pClose->SetDefault();
    SetAffirmativeId(wxID_OK);

    m_List = new CMonitorListCtrl(this, kListID, m_Model);
    auto* pNote = new wxStaticText(this, kNoteID, Latin1ToWx(LoadResString(kTextNoDataNote)));

    auto* pTop = new wxBoxSizer(wxVERTICAL);
    pTop->Add(pButtons, 0, wxALL, FromDIP(10));
    pTop->Add(m_List, 1, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(10));
    pTop->Add(pNote, 0, wxEXPAND | wxALL, FromDIP(10));
    SetSizer(pTop);
    SetSize(FromDIP(wxSize(640, 420)));
    SetMinSize(FromDIP(wxSize(320, 240)));

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnLoad(); }, kLoadID);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(); }, kSaveID);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemove(); }, kRemoveID);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnSettings(); }, kSettingsID);
    // Clicking a header sorts nothing.
    m_List->Bind(wxEVT_LIST_COL_CLICK, [](wxListEvent&) {});
    Bind(wxEVT_CHAR_HOOK, &CMonitorListDlg::OnCharHook, this);

    // The window may outlive the model (both go with the main window) or the
    // other way round: the model's call reaches the window only while it exists.
    m_Model.SetViewRefresh([this, alive = std::weak_ptr<int>(m_pAlive)] {
        if (!alive.expired()) {
            RefreshView();
        }
    });
    RefreshView();
}

wxBitmapButton* CMonitorListDlg::AddButton(wxSizer* pSizer, int id, unsigned iBitmap,
                                           const wxString& sTip) {
    auto* pButton = new wxBitmapButton(this, id, LoadBitmapResource(iBitmap), wxDefaultPosition,
                                       FromDIP(wxSize(46, 42)));
    pButton->SetToolTip(sTip);
    pButton->SetName(sTip);
    pSizer->Add(pButton, 0, wxRIGHT, FromDIP(4));
    return pButton;
}

bool CMonitorListDlg::Show(bool bShow) {
    const bool bChanged = wxDialog::Show(bShow);
    if (bShow && m_bStale) {
        RefreshView();
    }
    return bChanged;
}

// The list's columns made the model's: those that still carry their header
// stay with their widths. True when any column changed.
bool CMonitorListDlg::SyncColumns() {
    const int iCount = static_cast<int>(m_Model.ColumnCount());
    int iSame = 0;
    while (iSame < iCount && iSame < m_List->GetColumnCount() &&
           ColumnText(*m_List, iSame) == Latin1ToWx(m_Model.HeaderText(iSame))) {
        iSame++;
    }
    const bool bColumnsChanged = iSame != iCount || m_List->GetColumnCount() != iCount;
    while (m_List->GetColumnCount() > iSame) {
        m_List->DeleteColumn(m_List->GetColumnCount() - 1);
    }
    for (int c = iSame; c < iCount; c++) {
        const int iUnits = c < static_cast<int>(kMonitorFixedColumns) ? kFixedColumnDialogUnits
                                                                      : kPropertyColumnDialogUnits;
        m_List->AppendColumn(Latin1ToWx(m_Model.HeaderText(c)), wxLIST_FORMAT_LEFT,
                             ConvertDialogToPixels(wxSize(iUnits, 0)).x);
    }
    return bColumnsChanged;
}

void CMonitorListDlg::RefreshView() {
    if (!IsShown()) {
        m_bStale = true;  // shown again when the window is
        if (m_List->GetColumnCount() != 0) {
            return;
        }
    }
    m_bStale = false;
    const bool bColumnsChanged = SyncColumns();
    const long iRows = static_cast<long>(m_Model.RowCount());
    if (m_List->GetItemCount() != iRows || bColumnsChanged) {
        m_List->SetItemCount(iRows);
    }
    m_List->Refresh();
}

void CMonitorListDlg::OnCharHook(wxKeyEvent& event) {
    // Enter presses the focused button, as on any dialog; anywhere else it
    // hides the table, in the list as well.
    const bool bEnter = event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER;
    wxWindow* pFocus = FindFocus();
    const bool bOnButton =
        dynamic_cast<wxAnyButton*>(pFocus) != nullptr && pFocus->GetParent() == this;
    if (bEnter && !bOnButton) {
        EndDialog(wxID_OK);
        return;
    }
    event.Skip();
}

void CMonitorListDlg::OnRemove() {
    CBoxOwnerScope owner(this);
    std::vector<long> vSelected;
    for (long i = m_List->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
         i = m_List->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        vSelected.push_back(i);
    }
    if (vSelected.empty()) {
        MessageAndLog("%s", LoadResString(kTextNothingSelected).c_str());
        return;
    }
    // The first selected row each time: the rows below move up by one per removal.
    long iRemoved = 0;
    for (long i : vSelected) {
        m_Model.RemoveRow(static_cast<int>(i - iRemoved++));
    }
    RefreshView();
    m_List->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
}

void CMonitorListDlg::OnLoad() {
    CBoxOwnerScope owner(this);  // its boxes, the points-list loader's too
    const std::string sPath = Picker()(this, false);
    const bool bLoaded = m_Model.LoadMonitorList(sPath, false);
    RefreshView();
    m_List->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    MessageAndLog("%s", LoadResString(bLoaded ? kTextLoaded : kTextCanNotLoad).c_str());
}

void CMonitorListDlg::OnSave() {
    CBoxOwnerScope owner(this);
    const std::string sPath = Picker()(this, true);
    const bool bSaved = m_Model.SaveMonitorList(sPath);
    MessageAndLog("%s", LoadResString(bSaved ? kTextSaved : kTextCanNotSave).c_str());
}

void CMonitorListDlg::OnSettings() {
    CSettings_monitor_list page(this);
    page.SetSelectedProperties(m_Model.m_PropertyIDs);
    page.ShowModal();
    m_Model.ApplySelectedProperties(page.m_SelectedIDs);
    RefreshView();
}
