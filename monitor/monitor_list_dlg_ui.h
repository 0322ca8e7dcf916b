// The monitor table window: a modeless dialog over the model of the main
// window, shown and hidden for the rest of the run.
#pragma once

#include <wx/dialog.h>
#include <wx/listctrl.h>

#include <functional>
#include <memory>
#include <string>

#include "monitor/monitor_list.h"

class wxBitmapButton;

// The list shows the model's rows through OnGetItemText, so big tables stay quick.
class CMonitorListCtrl : public wxListCtrl {
public:
    CMonitorListCtrl(wxWindow* pParent, wxWindowID id, const CMonitorList& model);

private:
    wxString OnGetItemText(long item, long column) const override;
    const CMonitorList& m_Model;
};

class CMonitorListDlg : public wxDialog {
public:
    static constexpr int kLoadID = 1106;
    static constexpr int kSaveID = 1107;
    static constexpr int kListID = 1108;
    static constexpr int kRemoveID = 1110;
    static constexpr int kNoteID = 1124;
    static constexpr int kSettingsID = 1042;

    CMonitorListDlg(wxWindow* pParent, CMonitorList& model);

    // Asks for a file to load (bSave false) or to save; the empty path when
    // cancelled. Tests replace it; nullptr restores the file dialog.
    using FilePicker = std::function<std::string(wxWindow* pParent, bool bSave)>;
    static void SetFilePicker(FilePicker picker);

    // Shows the model's columns and rows again.
    void RefreshView();
    bool Show(bool bShow = true) override;

    CMonitorList& Model() { return m_Model; }
    wxListCtrl& List() { return *m_List; }

private:
    bool SyncColumns();
    void OnLoad();
    void OnSave();
    void OnRemove();
    void OnSettings();
    void OnCharHook(wxKeyEvent& event);
    wxBitmapButton* AddButton(wxSizer* pSizer, int id, unsigned iBitmap, const wxString& sTip);

    CMonitorList& m_Model;
    CMonitorListCtrl* m_List = nullptr;
    bool m_bStale = false;  // the model changed while hidden
    std::shared_ptr<int> m_pAlive = std::make_shared<int>(0);
};
