// The settings sheet: a modal "Preferences" dialog with a tree of eight pages.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <vector>

#include "ui/settings_sheet.h"

class wxTreebook;
class wxBookCtrlEvent;
class CSettingsPageBase;

// Runs the sheet on the page of iStartPage (the numbers of OpenSettings): while
// a sheet is open it only shows message 337; on OK the values are applied
// through the host. bSettingsSheetOpen is clear afterwards however the sheet closed.
void OpenSettingsSheet(wxWindow* pParent, int iStartPage, ISettingsHost& host);

// The dialog itself; OpenSettingsSheet builds and runs it.
class CSettingsSheet : public wxDialog {
public:
    // options: the record the Property Types page stores into at once.
    CSettingsSheet(wxWindow* pParent, SettingsValues& values, COptions& options,
                   ISettingsHost& host, SettingsPage startPage);

    wxTreebook* GetTreebook() const { return m_pTreebook; }
    // The page window of a page of the enum.
    wxWindow* GetPage(SettingsPage page) const;

private:
    void AddSettingsPage(CSettingsPageBase* pPage, const wxString& csCaption);
    int FindTopNode(const wxString& csText) const;
    void OnPageChanging(wxBookCtrlEvent& event);
    void OnPageChanged(wxBookCtrlEvent& event);
    void OnOK(wxCommandEvent& event);
    CSettingsPageBase* CurrentPage() const;

    wxTreebook* m_pTreebook = nullptr;
    std::vector<CSettingsPageBase*> m_Pages;  // in the order of SettingsPage
    bool m_bExchanged = false;                // the page left has read its values
};
