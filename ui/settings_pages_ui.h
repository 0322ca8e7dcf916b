// The eight pages of the settings sheet. Each is built with its controls (the
// window ids are the dialog ids), filled when first shown, and exchanges its
// values when left and on OK.
#pragma once

#include <wx/panel.h>
#include <wx/timer.h>

#include "ui/settings_sheet.h"

class wxCheckBox;
class wxComboBox;
class wxListCtrl;
class wxListEvent;
class wxSizer;
class wxTextCtrl;

class CSettingsPageBase : public wxPanel {
public:
    // csHeader: the caption shown above the page.
    CSettingsPageBase(wxWindow* pParent, const wxString& csHeader);

    // Fills the controls the first time the page is shown.
    void InitOnce();
    bool IsInitialised() const { return m_bInitialised; }
    // Reads the controls into the values; on a refused number shows its text,
    // focuses the control and returns false. A page never shown keeps its values.
    bool Exchange();

protected:
    virtual void OnInitPage() = 0;
    virtual bool DoExchange() = 0;
    // Reads a typed number from the edit; false after the message.
    bool ReadNumber(wxTextCtrl* pEdit, bool bUnsigned, int64_t iMin, int64_t iMax, int64_t& iValue);
    // Shows the refusal and puts the focus on the control.
    void Refuse(wxWindow* pControl, const std::string& csText);
    // An edit with a spin button that steps its number within the bounds.
    wxSizer* EditWithSpin(wxTextCtrl* pEdit, int iSpinID, int iMin, int iMax, bool bAttached);
    wxSizer* m_pBody = nullptr;  // below the caption

private:
    bool m_bInitialised = false;
};

class CSettingsPages_GeneralSettings : public CSettingsPageBase {
public:
    CSettingsPages_GeneralSettings(wxWindow* pParent, GeneralSettingsValues& values);

private:
    void OnInitPage() override;
    bool DoExchange() override;

    wxTextCtrl* NumberEdit(int iID) const;

    GeneralSettingsValues& m_Values;
    wxCheckBox* m_pIndexMethod = nullptr;
    wxComboBox* m_pPriority = nullptr;
};

class CSettingsPages_General_Refresh : public CSettingsPageBase {
public:
    CSettingsPages_General_Refresh(wxWindow* pParent, RefreshValues& values);

private:
    void OnInitPage() override;
    bool DoExchange() override;
    void UpdateElementsTick();
    wxCheckBox* Tick(int iID) const;

    RefreshValues& m_Values;
    wxCheckBox* m_pDevices = nullptr;
    wxCheckBox* m_pElements = nullptr;
};

class CSettingsPages_General_PropertyTypes : public CSettingsPageBase {
public:
    // The page stores its ticks in the options at once (Cancel keeps them).
    CSettingsPages_General_PropertyTypes(wxWindow* pParent, PropertyTypesValues& values,
                                         COptions& options, ISettingsHost& host);

private:
    void OnInitPage() override;
    bool DoExchange() override;
    void OnItemChange(wxListEvent& event);
    void TickRows(const int* pIDs, int iCount, bool bAll, bool bTick);
    void StoreTicks();

    PropertyTypesValues& m_Values;
    COptions& m_Options;
    ISettingsHost& m_Host;
    bool m_bItemChangeOn = false;
    wxListCtrl* m_pList = nullptr;
    wxCheckBox* m_pWarn = nullptr;
    wxCheckBox* m_pOneByOne = nullptr;
};

class CSettingsPages_Network : public CSettingsPageBase {
public:
    CSettingsPages_Network(wxWindow* pParent, NetworkValues& values);

private:
    void OnInitPage() override;
    bool DoExchange() override;
    void FillAdapterList();
    void OnItemChange(wxListEvent& event);
    void TakeValues();

    NetworkValues& m_Values;
    wxTimer m_Timer;
    wxListCtrl* m_pList = nullptr;
    wxCheckBox* m_pMSTP = nullptr;
    wxCheckBox* m_pEthernet = nullptr;
    wxCheckBox* m_pIP = nullptr;
    wxCheckBox* m_pShowOnStart = nullptr;
};

class CSettingsPages_Network_MSTP : public CSettingsPageBase {
public:
    CSettingsPages_Network_MSTP(wxWindow* pParent, MSTPValues& values);

private:
    void OnInitPage() override;
    bool DoExchange() override;
    void FillPortList();
    void TakeValues();

    MSTPValues& m_Values;
    wxTimer m_Timer;
    bool m_bFilling = false;
    wxComboBox* m_pPort = nullptr;
    wxComboBox* m_pBaud = nullptr;
    wxTextCtrl* m_pAddress = nullptr;
};

class CSettingsPages_BACnet : public CSettingsPageBase {
public:
    CSettingsPages_BACnet(wxWindow* pParent, BACnetIPValues& values);

private:
    void OnInitPage() override;
    bool DoExchange() override;

    BACnetIPValues& m_Values;
    wxTextCtrl* m_pPort = nullptr;
};

class CSettingsPages_AutoUpdate : public CSettingsPageBase {
public:
    CSettingsPages_AutoUpdate(wxWindow* pParent, AutoUpdateValues& values);

private:
    void OnInitPage() override;
    bool DoExchange() override;

    AutoUpdateValues& m_Values;
    wxCheckBox* m_pAutoUpdate = nullptr;
    wxTextCtrl* m_pMinutes = nullptr;
};

class CSettingsPages_debug : public CSettingsPageBase {
public:
    CSettingsPages_debug(wxWindow* pParent, DebugValues& values);

private:
    void OnInitPage() override;
    bool DoExchange() override;

    DebugValues& m_Values;
    wxCheckBox* m_pDebug = nullptr;
    wxCheckBox* m_pPacketDebug = nullptr;
};

// A node of the tree without a page of its own.
class CSettingsEmptyPage : public wxPanel {
public:
    CSettingsEmptyPage(wxWindow* pParent, const wxString& csNode);
};
