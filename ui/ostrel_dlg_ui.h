// The main window: owner of the engine with its links, the device tree, the
// progress bar, the window timers and the monitor table. It implements
// IEngineWindow for the engine; every wait of the program pumps through
// YieldToUI. User-interface thread only.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "bacnet/engine.h"
#include "links/ostrel_engine.h"
#include "monitor/monitor_list.h"
#include "reports/report_command.h"
#include "ui/device_tree.h"
#include "ui/progress_model.h"

class wxButton;
class wxGauge;
class wxMenu;
class wxMenuBar;
class wxPanel;
class wxSizer;
class CBanner;
class wxTreeCtrl;
class wxTreeEvent;
class CWxTreeView;
class CMonitorListDlg;
class CModalWindows;

// Window ids of the controls and commands. Menu commands are numbered from
// 2771 (wx menu ids stay below 32767).
enum : int {
    kIdExit = 2,
    kIdRefresh = 1005,
    kIdUpdates = 1008,
    kIdAbout = 1009,
    kIdLogo = 1018,
    kIdProgress = 1020,
    kIdTree = 1028,
    kIdSettings = 1042,
    kIdReport = 1043,
    kIdNetwork = 1044,
    kIdMonitor = 1119,
    kIdMenuAbout = 2771,
    kIdMenuExit = 2772,
    kIdMenuSettings = 2773,
    kIdTreeRefresh = 2776,
    kIdTreeWrite = 2783,
    kIdTreeAddToMonitor = 2790,
    kIdMenuMonitorTable = 2792,
    kIdMenuClearObjectList = 2793,
};

// The window's timers.
enum : int {
    kTimerStartUp = 1,
    kTimerReceivePoll = kReceivePollTimer,
    kTimerUpdateCheck = 4,
    kTimerProgress = 5,
    kTimerYield = 6,
    kTimerMonitorPoll = 9,
    kTimerFYINotes = 10,
};

class COstrelDlg : public wxFrame, public IEngineWindow, private IProgressObserver {
    // Declared first: the monitor model releases invoke ids in the engine's table.
    COstrelEngine m_Engine;

public:
    explicit COstrelDlg(wxWindow* pParent = nullptr);
    ~COstrelDlg() override;

    // IEngineWindow.
    void YieldToUI() override;
    void SetTimer(int iTimerID, int iPeriodMs) override;
    void KillTimer(int iTimerID) override;
    // Timer 4 at the period given, never below the update check's floor.
    void ArmUpdateCheck(int32_t lPeriodMs);
    void OnClearObjectList() override;
    void UpdateGlobalFYINotes() override;
    TreeItem AddDevice(int32_t iInstance, uint16_t iNetwork, NetworkType iType, const uint8_t* pIP,
                       const uint8_t* pMAC, const uint8_t* pSADR, uint8_t cSADRLength) override;
    TreeItem AddElement(CBACnetDevice* pDevice, int32_t iObjectType, int32_t iInstance) override;
    TreeItem AddProperty(CBACnetDevice* pDevice, CBACnetElement* pElement, uint8_t cPropertyID,
                         const std::string& sValue) override;
    bool AddFYINote(TreeItem parent, int iMessageID) override;
    void RemoveFYINote(TreeItem parent, int iMessageID) override;
    int ShowFYIBox(const FYIBoxRequest& request) override;
    int LockingFYIMessageBox(int iMessageID, bool bForced) override;
    void OpenSettings(int iPage) override;
    void StartProgressBar(int iDurationMs) override;
    void StopProgressBar() override;
    IMonitorTable* GetVisibleMonitorTable() override;
    void OnDeviceListCleared() override;
    void WaitForProgressBar() override;
    void EnableTree(bool bEnable) override;
    void ShowTreeItem(TreeItem item) override;
    void ExpandAllItemsInBACnetTree(TreeItem item) override;

    // Commands.
    void OnExit();
    void OnRefresh();
    void OnUpdates();
    void OnLogoClicked();
    void OnNetwork();
    void OnMenuOptions();
    void OnMonitorTable();
    void OnAddToMonitorList();
    void OnRefreshTreeElement();
    // Hooks of the dialogs that come with their own issues.
    void OnAbout();
    void OnMenuWrite();
    void OnMenuReport();
    // The monitor table's window: created hidden at start-up (with its quiet load
    // of the points list), shown by the commands, hidden and destroyed at shut-down.
    void CreateMonitorTable();
    void ShowMonitorTable();
    void HideMonitorTable();
    void DestroyMonitorTable();
    void PlaceMonitorTable();
    bool IsMonitorTableShown() const;

    // The start-up sequence (the first tick of timer 1).
    void StartUp();
    void StepProgressBar();
    // Milliseconds left of the running progress bar (its duration at position 0).
    int ProgressRemainingMs() const { return m_Progress.RemainingMs(); }

    COstrelEngine& Engine() { return m_Engine; }
    CDeviceTree& DeviceTree() { return *m_pDeviceTree; }
    wxTreeCtrl* Tree() { return m_BACnetTree; }
    wxGauge* ProgressBar() { return m_ProgressBar; }
    CWxTreeView& TreeView() { return *m_pTreeView; }
    int WaitDepth() const { return m_iWaitDepth; }
    bool IsShutDownStarted() const { return m_bShutDownStarted; }
    bool IsStartedUp() const { return m_bStartedUp; }
    // Replaces showing the tree's popup menu (tests read the menu and the
    // place on the screen where it would open instead).
    std::function<void(wxMenu&, wxPoint)> m_ShowTreePopup;
    // Number of timer ticks dispatched so far, per timer id.
    std::map<int, int> m_TimerTicks;

    CMonitorList m_MonitorList;
    CMonitorListDlg* m_pMonitorListDlg = nullptr;
    // The Report command's flow; refuses a second Report inside the first.
    CReportCommand m_ReportCommand;

private:
    // IProgressObserver: the gauge and its timer follow m_Progress.
    void OnProgressShown(int iPosition, bool bShown) override;
    void OnProgressStepping(bool bStepping, int iPeriodMs) override;
    // The window's controls, built in parts: the menu (set on the frame), the
    // button row, the tree with its model; then the bindings of the commands,
    // of the window's own events and of the tree.
    void CreateControls();
    wxMenuBar* CreateMenu();
    wxSizer* CreateButtons(wxPanel* pPanel, int iSmallGap);
    void CreateTree(wxPanel* pPanel);
    void BindCommands();
    void BindWindowEvents(wxPanel* pPanel);
    void BindTreeEvents();
    void OnTimerTick(int iTimerID);
    void OnAutomaticUpdateCheck();
    void FinishExit();
    // Runs an event handler of this window, counted in m_iHandlerDepth; the
    // boxes it raises belong to this window.
    template <typename F>
    void Handle(F work);
    void BindCommand(int iID, void (COstrelDlg::*handler)());
    LinkStatus CurrentLinkStatus() const;
    void OnTreeExpanding(wxTreeEvent& event);
    void OnTreeRightClick(wxTreeEvent& event);
    // The popup of the selected item: at its row (the keyboard's) or at the pointer.
    void ShowTreePopup(bool bAtRow);
    void ExpandBelowCurrentRow();
    void OnDblclkTree();

    CBanner* m_pLogo = nullptr;
    bool m_bMonitorTablePlaced = false;  // placed at its first showing, the user's after
    wxButton* m_btnRefresh = nullptr;
    wxButton* m_btnReport = nullptr;
    wxButton* m_btnMonitor = nullptr;
    wxButton* m_btnNetwork = nullptr;
    wxButton* m_btnSettings = nullptr;
    wxButton* m_btnUpdates = nullptr;
    wxButton* m_btnAbout = nullptr;
    wxButton* m_btnExit = nullptr;
    wxTreeCtrl* m_BACnetTree = nullptr;
    wxGauge* m_ProgressBar = nullptr;
    std::unique_ptr<CModalWindows> m_pModalWindows;  // a blocked window's click, focus returned
    std::unique_ptr<CWxTreeView> m_pTreeView;
    std::unique_ptr<CDeviceTree> m_pDeviceTree;
    std::map<int, std::unique_ptr<wxTimer>> m_Timers;
    CProgressModel m_Progress{*this};
    int m_iWaitDepth = 0;
    std::chrono::steady_clock::time_point m_LastRepaint;
    int m_iHandlerDepth = 0;  // event handlers of this window on the stack
    bool m_bFirstPaintSeen = false;
    bool m_bStartedUp = false;
    bool m_bShutDownStarted = false;
    bool m_bShutDownFinished = false;
    bool m_bExpandingAll = false;
    int m_iMenusOpen = 0;  // menus of the menu bar open now
};
