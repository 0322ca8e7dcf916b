/*
 * Shows the settings sheet modally, at most one at a time, and applies its values only when it
 * closes with OK. The values are copied in from the global options and the pages edit them through
 * references. Pages are arranged in a tree from their "Parent::Child" captions and filled when
 * first shown. Leaving a page or pressing OK first reads the current page, and a refused value
 * keeps the user on it.
 */
#include "ui/settings_sheet_ui.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/treebook.h>
#include <wx/treectrl.h>

#include "core/logging.h"
#include "core/strings.h"
#include "platform/wx_text_ui.h"
#include "ui/screen_place_ui.h"
#include "ui/settings_pages_ui.h"

void OpenSettingsSheet(wxWindow* pParent, int iStartPage, ISettingsHost& host) {
    if (g_Options.bSettingsSheetOpen) {
        // A second open while the flag is set shows message 337 and does nothing else.
        MessageAndLog("%s", LoadResString(337).c_str());
        return;
    }
    g_Options.bSettingsSheetOpen = true;
    // Cleared however the sheet closes (applying clears it before the notes).
    struct ClearFlag {
        ~ClearFlag() { g_Options.bSettingsSheetOpen = false; }
    } clearFlag;
    SettingsValues values = CopySettingsIn(g_Options);
    // The sheet is declared after values and so destroyed first; the pages' references to values
    // stay valid for the sheet's whole life.
    CSettingsSheet sheet(pParent, values, g_Options, host, StartSettingsPage(iStartPage));
    if (sheet.ShowModal() == wxID_OK) {
        ApplySettings(values, g_Options, host);
    }
}

CSettingsSheet::CSettingsSheet(wxWindow* pParent, SettingsValues& values, COptions& options,
                               ISettingsHost& host, SettingsPage startPage)
    : wxDialog(pParent, wxID_ANY, Latin1ToWx(LoadResString(283)), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    m_pTreebook = new wxTreebook(this, wxID_ANY);
    m_pTreebook->GetTreeCtrl()->SetMinSize(wxSize(180, -1));
    wxTreebook* pBook = m_pTreebook;
    AddSettingsPage(new CSettingsPages_GeneralSettings(pBook, values.general),
                    SettingsPageCaption(kPageGeneral));
    AddSettingsPage(new CSettingsPages_General_Refresh(pBook, values.refresh),
                    SettingsPageCaption(kPageRefresh));
    AddSettingsPage(
        new CSettingsPages_General_PropertyTypes(pBook, values.propertyTypes, options, host),
        SettingsPageCaption(kPagePropertyTypes));
    AddSettingsPage(new CSettingsPages_Network(pBook, values.network),
                    SettingsPageCaption(kPageNetwork));
    AddSettingsPage(new CSettingsPages_Network_MSTP(pBook, values.mstp),
                    SettingsPageCaption(kPageMSTP));
    AddSettingsPage(new CSettingsPages_BACnet(pBook, values.bacnetIP),
                    SettingsPageCaption(kPageBACnetIP));
    AddSettingsPage(new CSettingsPages_AutoUpdate(pBook, values.autoUpdate),
                    SettingsPageCaption(kPageAutoUpdate));
    AddSettingsPage(new CSettingsPages_debug(pBook, values.debug), SettingsPageCaption(kPageDebug));
    // Every node is expanded so that child pages show in the tree.
    for (size_t i = 0; i < m_pTreebook->GetPageCount(); ++i) {
        m_pTreebook->ExpandNode(i);
    }

    auto* pSizer = new wxBoxSizer(wxVERTICAL);
    pSizer->Add(m_pTreebook, 1, wxEXPAND | wxALL, 8);
    auto* pButtons = new wxStdDialogButtonSizer();
    auto* pOK = new wxButton(this, wxID_OK);
    pOK->SetDefault();  // Enter in a field presses OK
    pButtons->AddButton(pOK);
    pButtons->AddButton(new wxButton(this, wxID_CANCEL));
    pButtons->Realize();
    pSizer->Add(pButtons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(pSizer);

    m_pTreebook->Bind(wxEVT_TREEBOOK_PAGE_CHANGING, &CSettingsSheet::OnPageChanging, this);
    m_pTreebook->Bind(wxEVT_TREEBOOK_PAGE_CHANGED, &CSettingsSheet::OnPageChanged, this);
    Bind(wxEVT_BUTTON, &CSettingsSheet::OnOK, this, wxID_OK);

    // Treebook positions follow the tree, not the order of adding: find the page.
    int iStart = m_pTreebook->FindPage(m_Pages[startPage]);
    // ChangeSelection sends no change events, so the start page is filled by hand.
    m_pTreebook->ChangeSelection(static_cast<size_t>(iStart));
    m_Pages[startPage]->InitOnce();
    CentreOnOwnerWhenShown(this);
}

wxWindow* CSettingsSheet::GetPage(SettingsPage page) const {
    return m_Pages[page];
}

// Only top-level nodes are matched; returns the treebook position or wxNOT_FOUND.
int CSettingsSheet::FindTopNode(const wxString& csText) const {
    for (size_t i = 0; i < m_pTreebook->GetPageCount(); ++i) {
        if (m_pTreebook->GetPageParent(i) == wxNOT_FOUND && m_pTreebook->GetPageText(i) == csText) {
            return static_cast<int>(i);
        }
    }
    return wxNOT_FOUND;
}

// "Parent::Child" becomes the last child of the parent's node; a parent without
// a page of its own gets a node that asks for a child.
void CSettingsSheet::AddSettingsPage(CSettingsPageBase* pPage, const wxString& csCaption) {
    m_Pages.push_back(pPage);
    int iSplit = csCaption.Find("::");
    if (iSplit == wxNOT_FOUND) {
        m_pTreebook->AddPage(pPage, csCaption);
        return;
    }
    wxString csParent = csCaption.Left(static_cast<size_t>(iSplit));
    int iParent = FindTopNode(csParent);
    // Only when no top node has the parent's caption is an empty node created, and it is then
    // looked up again for its position.
    if (iParent == wxNOT_FOUND) {
        m_pTreebook->AddPage(new CSettingsEmptyPage(m_pTreebook, csParent), csParent);
        iParent = FindTopNode(csParent);
    }
    m_pTreebook->InsertSubPage(static_cast<size_t>(iParent), pPage,
                               csCaption.Mid(static_cast<size_t>(iSplit) + 2));
}

CSettingsPageBase* CSettingsSheet::CurrentPage() const {
    return dynamic_cast<CSettingsPageBase*>(m_pTreebook->GetCurrentPage());
}

void CSettingsSheet::OnPageChanging(wxBookCtrlEvent& event) {
    CSettingsPageBase* pPage = CurrentPage();
    // m_bExchanged lets the sheet's own SetSelection pass after a successful exchange; a page
    // never shown and an empty node are left without reading.
    if (m_bExchanged || pPage == nullptr || !pPage->IsInitialised()) {
        return;
    }
    // The page is left only when its values read; a refusal's box is shown once
    // the tree has settled back on it.
    event.Veto();
    // On refusal nothing further happens, so the tree stays on the page that refused.
    CallAfter([this, pPage, iNew = event.GetSelection()] {
        if (pPage->Exchange()) {
            m_bExchanged = true;
            m_pTreebook->SetSelection(static_cast<size_t>(iNew));
            m_bExchanged = false;
        }
    });
}

void CSettingsSheet::OnPageChanged(wxBookCtrlEvent& event) {
    if (CSettingsPageBase* pPage = CurrentPage()) {
        pPage->InitOnce();
    }
    // Skip lets the treebook finish its own handling of the change.
    event.Skip();
}

// Only the current page is read here; the other pages were read when they were left. The empty
// parent nodes are not settings pages, so CurrentPage is null for them and OK closes at once.
void CSettingsSheet::OnOK(wxCommandEvent&) {
    CSettingsPageBase* pPage = CurrentPage();
    if (pPage == nullptr || pPage->Exchange()) {
        EndModal(wxID_OK);
    }
}
