// The FYI message box as a wx dialog, and the host that runs the FYI logic
// (ui/fyi_messages.h) on it for the main window.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "ui/fyi_messages.h"

class wxButton;
class wxCheckBox;
class wxTextCtrl;

// Modal box with a read-only message, the tick "Do not show this message box
// again" and up to three buttons. A button sets m_iReturn (-1 left, 0 OK,
// +1 right), takes the tick into m_bDoNotShow and ends the box with wxID_OK;
// Esc and the close box end it with wxID_CANCEL and leave both members as set.
class CLockingFYIMessageBox : public wxDialog {
public:
    explicit CLockingFYIMessageBox(wxWindow* pParent);

    int ShowModal() override;

    int m_iRID = 0;
    int m_iReturn = 0;
    bool m_bShowLeft = false;
    std::string m_csLeft;
    bool m_bShowRight = false;
    std::string m_csRight;
    bool m_bShowOK = false;
    std::string m_csOK;
    int m_bDoNotShow = 0;
    std::string m_csMessage;  // Latin-1

    // Control ids of the buttons.
    static constexpr int kLeftButtonID = 1049;
    static constexpr int kOKButtonID = 1051;
    static constexpr int kRightButtonID = 1050;
    static constexpr int kDoNotShowID = 1046;
    static constexpr int kMessageID = 1048;

private:
    void OnInitDialog();
    void FitMessage();
    void OnButton(int iReturn);
    void CloseBox();

    wxTextCtrl* m_pMessage = nullptr;
    wxCheckBox* m_pDoNotShow = nullptr;
    wxButton* m_pLeft = nullptr;
    wxButton* m_pOK = nullptr;
    wxButton* m_pRight = nullptr;
};

// Runs the FYI logic on CLockingFYIMessageBox: the settings sheet through the
// window's OpenSettings, the settings file through g_Options.Save().
class CWxFYIBoxHost : public IFYIBoxHost {
public:
    CWxFYIBoxHost(wxWindow* pParent, ISettingsOpener& settings)
        : m_pParent(pParent), m_Settings(settings) {}

    FYIBoxAnswer RunFYIDialog(const FYIBoxRequest& request, bool bDoNotShow) override;
    void OpenSettings(int iPage) override { m_Settings.OpenSettings(iPage); }
    bool SaveOptions() override;

private:
    wxWindow* m_pParent;
    ISettingsOpener& m_Settings;
};

// The main window's ShowFYIBox and LockingFYIMessageBox on the real dialog.
int ShowWxFYIBox(wxWindow* pParent, ISettingsOpener& settings, const FYIBoxRequest& request);
int WxLockingFYIMessageBox(wxWindow* pParent, ISettingsOpener& settings, int iMessageID,
                           bool bForced);
