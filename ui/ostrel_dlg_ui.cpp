#include "ui/ostrel_dlg_ui.h"

#include <unistd.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/treectrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <thread>

#include "bacnet/enum_texts.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/strings.h"
#include "core/trace.h"
#include "links/mstp_stack.h"
#include "links/startup_options.h"
#include "monitor/monitor_list_dlg_ui.h"
#include "platform/shell_open.h"
#include "platform/system_facts.h"
#include "platform/wx_text_ui.h"
#include "ui/about_box.h"
#include "ui/about_dlg_ui.h"
#include "ui/banner_ui.h"
#include "ui/fyi_box_ui.h"
#include "ui/modal_windows_ui.h"
#include "ui/screen_place_ui.h"
#include "ui/settings_sheet.h"
#include "ui/settings_sheet_ui.h"
#include "ui/write_dlg_ui.h"
#include "ui/wx_tree_view_ui.h"
#include "webclient/kelvane_com.h"

namespace {

constexpr int kProductText = 116;
constexpr int kMessageNoNetworks = 339;
constexpr int kMessageRefreshHelp = 276;
constexpr int kNoteClickRefresh = 330;
constexpr int kSettingsPageGeneral = 0;
constexpr int kSettingsPageNetwork = 7;
constexpr int kRefreshProgressMs = 10000;
constexpr int kUpdateProgressMs = 5000;
constexpr int kMaxDispatchesPerYield = 16;
constexpr const char* kInstallerPath = "files/resources/Installer_Ostrel.exe";

}  // namespace

template <typename F>
void COstrelDlg::Handle(F work) {
    CBoxOwnerScope owner(this);
    m_iHandlerDepth++;
    work();
    m_iHandlerDepth--;
}

void COstrelDlg::BindCommand(int iID, void (COstrelDlg::*handler)()) {
    Bind(
        wxEVT_MENU,
        [this, handler](wxCommandEvent&) { Handle([this, handler] { (this->*handler)(); }); }, iID);
    Bind(
        wxEVT_BUTTON,
        [this, handler](wxCommandEvent&) { Handle([this, handler] { (this->*handler)(); }); }, iID);
}

COstrelDlg::COstrelDlg(wxWindow* pParent)
    : wxFrame(pParent, wxID_ANY, wxString::FromUTF8(LoadResString(kProductText))),
      m_MonitorList(&m_Engine.m_InvokeTable, &m_Engine.m_Graveyard) {
    m_Engine.AttachWindow(this);
    m_Engine.m_bPumpPauses = true;
    m_pModalWindows = std::make_unique<CModalWindows>();
    CreateControls();
    CKelvaneCom::SetYield([this] { YieldToUI(); });
    CreateMonitorTable();
}

COstrelDlg::~COstrelDlg() {
    for (auto& timer : m_Timers) {
        timer.second->Stop();
    }
    CKelvaneCom::SetYield(nullptr);
    m_Engine.DetachWindow(this);
}

void COstrelDlg::CreateControls() {
    wxMenuBar* pMenuBar = CreateMenu();
    wxIcon icon;
    icon.CopyFromBitmap(LoadBitmapResource(156));
    SetIcon(icon);

    auto* pPanel = new wxPanel(this);
    const int iGap = pPanel->ConvertDialogToPixels(wxSize(7, 7)).x;
    const int iSmallGap = pPanel->ConvertDialogToPixels(wxSize(3, 2)).x;

    // The logo's area takes the window's width and the template's height; the
    // banner stays at its own size, centred in it.
    m_pLogo = new CBanner(pPanel, kIdLogo, LoadBitmapResource(135), wxColour(0x1E, 0x44, 0x78));
    m_pLogo->SetMinSize(wxSize(-1, pPanel->ConvertDialogToPixels(wxSize(45, 45)).y));
    m_pLogo->SetCursor(wxCursor(wxCURSOR_HAND));
    m_pLogo->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { Handle([this] { OnLogoClicked(); }); });

    wxSizer* pButtons = CreateButtons(pPanel, iSmallGap);
    CreateTree(pPanel);

    m_ProgressBar = new wxGauge(pPanel, kIdProgress, 100, wxDefaultPosition,
                                wxSize(-1, pPanel->ConvertDialogToPixels(wxSize(8, 8)).y));
    m_ProgressBar->Hide();

    auto* pColumn = new wxBoxSizer(wxVERTICAL);
    pColumn->Add(m_pLogo, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, iGap);
    pColumn->Add(pButtons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, iGap);
    pColumn->Add(m_BACnetTree, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, iGap);
    // The hidden bar keeps its place, so the tree does not jump when it shows.
    pColumn->Add(m_ProgressBar, 0, wxEXPAND | wxALL | wxRESERVE_SPACE_EVEN_IF_HIDDEN, iGap);
    pPanel->SetSizer(pColumn);

    // The initial size is also the smallest.
    wxSize initial = ConvertDialogToPixels(wxSize(288, 296));
    SetSize(initial);
    initial.IncTo(ClientToWindowSize(pColumn->GetMinSize()));
    SetSize(initial);
    SetMinSize(initial);
    Layout();
    // Centred once its size is final and again when shown: the toolkit centres
    // the window as created, before its size is known, and a window manager
    // may ignore a place set before the window shows.
    CentreOnOwnerWhenShown(this);
    // Hidden until the window is drawn: under a window manager the toolkit maps
    // the window first at the size of its frame alone, and a menu bar allocated
    // less than its items' width makes GTK complain (gtk_distribute_natural_
    // allocation). Its room is part of the sizes set above.
    pMenuBar->Hide();

    BindCommands();
    BindWindowEvents(pPanel);
    BindTreeEvents();
}

wxMenuBar* COstrelDlg::CreateMenu() {
    auto* pMenu = new wxMenu;
    pMenu->Append(kIdMenuAbout, "&About");
    pMenu->Append(kIdMenuSettings, "Settings");
    pMenu->Append(kIdMenuClearObjectList, "Clear object list");
    pMenu->Append(kIdMenuMonitorTable, "Monitor Table");
    pMenu->Append(kIdMenuExit, "E&xit");
    auto* pMenuBar = new wxMenuBar;
    pMenuBar->Append(pMenu, "Menu");
    SetMenuBar(pMenuBar);
    return pMenuBar;
}

wxSizer* COstrelDlg::CreateButtons(wxPanel* pPanel, int iSmallGap) {
    struct ButtonSpec {
        wxButton** ppButton;
        int iID;
        const char* pszLabel;
        int iBitmap;
    };
    const ButtonSpec buttons[] = {
        {&m_btnRefresh, kIdRefresh, "Refresh", 156},
        {&m_btnReport, kIdReport, "Report", 161},
        {&m_btnMonitor, kIdMonitor, "Monitor", 198},
        {&m_btnNetwork, kIdNetwork, "Network", 165},
        {&m_btnSettings, kIdSettings, "Settings", 159},
        {&m_btnUpdates, kIdUpdates, "Updates ", 167},
        {&m_btnAbout, kIdAbout, "About", 158},
        {&m_btnExit, kIdExit, "Exit", 163},
    };
    auto* pButtons = new wxBoxSizer(wxHORIZONTAL);
    for (const ButtonSpec& spec : buttons) {
        auto* pButton = new wxButton(pPanel, spec.iID, spec.pszLabel, wxDefaultPosition,
                                     wxDefaultSize, wxBU_EXACTFIT);
        pButton->SetBitmap(LoadBitmapResource(spec.iBitmap), wxTOP);
        *spec.ppButton = pButton;
        pButtons->Add(pButton, 1, wxRIGHT | wxEXPAND, spec.iID == kIdExit ? 0 : iSmallGap);
    }
    return pButtons;
}

void COstrelDlg::CreateTree(wxPanel* pPanel) {
    m_BACnetTree = new wxTreeCtrl(pPanel, kIdTree, wxDefaultPosition, wxDefaultSize,
                                  wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT |
                                      wxTR_FULL_ROW_HIGHLIGHT | wxTR_SINGLE | wxBORDER_THEME);
    m_BACnetTree->AddRoot(wxString());
    m_pTreeView = std::make_unique<CWxTreeView>(m_BACnetTree);
    m_pDeviceTree = std::make_unique<CDeviceTree>(*m_pTreeView, m_Engine.m_DeviceList, this);
}

void COstrelDlg::BindCommands() {
    BindCommand(kIdExit, &COstrelDlg::OnExit);
    BindCommand(kIdMenuExit, &COstrelDlg::OnExit);
    BindCommand(kIdRefresh, &COstrelDlg::OnRefresh);
    BindCommand(kIdReport, &COstrelDlg::OnMenuReport);
    BindCommand(kIdMonitor, &COstrelDlg::OnMonitorTable);
    BindCommand(kIdMenuMonitorTable, &COstrelDlg::OnMonitorTable);
    BindCommand(kIdNetwork, &COstrelDlg::OnNetwork);
    BindCommand(kIdSettings, &COstrelDlg::OnMenuOptions);
    BindCommand(kIdMenuSettings, &COstrelDlg::OnMenuOptions);
    BindCommand(kIdUpdates, &COstrelDlg::OnUpdates);
    BindCommand(kIdAbout, &COstrelDlg::OnAbout);
    BindCommand(kIdMenuAbout, &COstrelDlg::OnAbout);
    BindCommand(kIdMenuClearObjectList, &COstrelDlg::OnClearObjectList);
    BindCommand(kIdTreeRefresh, &COstrelDlg::OnRefreshTreeElement);
    BindCommand(kIdTreeWrite, &COstrelDlg::OnMenuWrite);
    BindCommand(kIdTreeAddToMonitor, &COstrelDlg::OnAddToMonitorList);
}

void COstrelDlg::BindWindowEvents(wxPanel* pPanel) {
    // Esc runs the shut-down, as the Exit button does, unless it closes an open
    // menu; Enter has no default here.
    Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& event) {
        m_iMenusOpen++;
        event.Skip();
    });
    Bind(wxEVT_MENU_CLOSE, [this](wxMenuEvent& event) {
        // The Esc that closes the menu comes after this event: the count drops later.
        CallAfter([this] { m_iMenusOpen = std::max(m_iMenusOpen - 1, 0); });
        event.Skip();
    });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers() && m_iMenusOpen == 0) {
            Handle([this] { OnExit(); });
            return;
        }
        event.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        TraceEntry("COstrelDlg::OnClose()\n");
        // The window is destroyed by the shut-down itself, once no wait holds it.
        if (event.CanVeto()) {
            event.Veto();
        }
        Handle([this] { OnExit(); });
    });
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        if (m_bShutDownStarted && !m_bShutDownFinished) {
            FinishExit();
            if (!m_bShutDownFinished) {
                event.RequestMore();
            }
        }
        event.Skip();
    });
    // The start-up sequence is armed by the first paint: a timer set now could
    // fire before the window is drawn.
    pPanel->Bind(wxEVT_PAINT, [this, pPanel](wxPaintEvent&) {
        wxPaintDC dc(pPanel);
        if (!m_bFirstPaintSeen) {
            m_bFirstPaintSeen = true;
            GetMenuBar()->Show();
            SendSizeEvent();
            SetTimer(kTimerStartUp, 1);
        }
    });
}

void COstrelDlg::BindTreeEvents() {
    m_BACnetTree->Bind(wxEVT_TREE_ITEM_EXPANDING, &COstrelDlg::OnTreeExpanding, this);
    m_BACnetTree->Bind(wxEVT_TREE_ITEM_COLLAPSING, &COstrelDlg::OnTreeExpanding, this);
    m_BACnetTree->Bind(wxEVT_TREE_ITEM_RIGHT_CLICK, &COstrelDlg::OnTreeRightClick, this);
    // Shift+F10 and the Menu key: the popup of the selected item, at its row.
    // The tree takes the Menu key for itself, so both are read here; the
    // toolkit's context event stays for other keyboard routes. The mouse's
    // context event (with a position) is the right click's, handled above.
    // Enter and keypad Enter do what the double click does on the current row,
    // and the tree's own Enter follows; its activation event is not used, as
    // Space sends it too.
    m_BACnetTree->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        const int iKey = event.GetKeyCode();
        if ((iKey == WXK_F10 && event.GetModifiers() == wxMOD_SHIFT) ||
            ((iKey == WXK_WINDOWS_MENU || iKey == WXK_MENU) && !event.HasAnyModifiers())) {
            CallAfter([this] { Handle([this] { ShowTreePopup(true); }); });
            return;
        }
        if ((iKey == WXK_RETURN || iKey == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers()) {
            CallAfter([this] { Handle([this] { OnDblclkTree(); }); });
        }
        event.Skip();
    });
    m_BACnetTree->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& event) {
        if (event.GetPosition() == wxDefaultPosition) {
            CallAfter([this] { Handle([this] { ShowTreePopup(true); }); });
        } else {
            event.Skip();
        }
    });
    // "*" expands everything below the current row, or the whole tree when
    // there is none; the generic tree's own key would work on the hidden root.
    m_BACnetTree->Bind(wxEVT_CHAR, [this](wxKeyEvent& event) {
        const int iKey = event.GetKeyCode();
        if (iKey == '*' || iKey == WXK_MULTIPLY || iKey == WXK_NUMPAD_MULTIPLY) {
            Handle([this] { ExpandBelowCurrentRow(); });
            return;
        }
        event.Skip();
    });
    // The mouse double click (the tree's activation event also comes from the
    // keys); the tree's own toggle follows.
    m_BACnetTree->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& event) {
        int iFlags = 0;
        wxTreeItemId item = m_BACnetTree->HitTest(event.GetPosition(), iFlags);
        if (item.IsOk() && (iFlags & wxTREE_HITTEST_ONITEM)) {
            m_BACnetTree->SelectItem(item);
            CallAfter([this] { Handle([this] { OnDblclkTree(); }); });
        }
        event.Skip();
    });
}

// ---------------------------------------------------------------------------
// Timers and the pump.

void COstrelDlg::SetTimer(int iTimerID, int iPeriodMs) {
    // A period of 0 or less runs at the shortest period a timer takes.
    if (iPeriodMs <= 0) {
        iPeriodMs = 10;
    }
    std::unique_ptr<wxTimer>& pTimer = m_Timers[iTimerID];
    if (!pTimer) {
        pTimer = std::make_unique<wxTimer>();
        pTimer->Bind(wxEVT_TIMER, [this, iTimerID](wxTimerEvent&) {
            Handle([this, iTimerID] {
                CBoxOwnerScope raisedByNoWindow(nullptr);
                OnTimerTick(iTimerID);
            });
        });
    }
    pTimer->Start(iPeriodMs);
}

void COstrelDlg::ArmUpdateCheck(int32_t lPeriodMs) {
    SetTimer(kTimerUpdateCheck, UpdateTimerPeriod(lPeriodMs));
}

void COstrelDlg::KillTimer(int iTimerID) {
    auto it = m_Timers.find(iTimerID);
    if (it != m_Timers.end()) {
        it->second->Stop();
    }
}

void COstrelDlg::OnTimerTick(int iTimerID) {
    m_TimerTicks[iTimerID]++;
    const bool bClosing = m_Engine.m_bClosing;
    switch (iTimerID) {
        case kTimerStartUp:
            StartUp();
            break;
        case kTimerProgress:
            StepProgressBar();
            break;
        case kTimerReceivePoll:
            if (!bClosing) {
                m_Engine.ReceivePoll();
            }
            break;
        case kTimerFYINotes:
            if (!bClosing) {
                UpdateGlobalFYINotes();
            }
            break;
        case kTimerYield:
            YieldToUI();
            break;
        case kTimerMonitorPoll:
            if (!bClosing) {
                m_Engine.PollMonitorList();
            }
            break;
        case kTimerUpdateCheck:
            OnAutomaticUpdateCheck();
            break;
        default:
            break;
    }
}

void COstrelDlg::YieldToUI() {
    if (m_bShutDownFinished) {
        return;
    }
    m_iWaitDepth++;
    if (wxEventLoopBase* pLoop = wxEventLoopBase::GetActive()) {
        // Each pass runs the ready sources of the highest priority: events
        // and timers first, then, once they are through, GTK's frame clock
        // (layout and paint of every window). A source found ready can be gone
        // by the time the pass runs: the pass waits 1 ms at most, never for
        // the next event. The bound keeps one yield from dispatching a flood
        // of events.
        for (int i = 0; i < kMaxDispatchesPerYield && pLoop->Pending(); i++) {
            pLoop->DispatchTimeout(1);
        }
    }
    // Events that keep coming can still hold the frame clock back: at most
    // every 15 ms, paint what is invalid in every shown top-level window (main
    // window, Monitor Table, an open box) directly. More often would spend the
    // time in round trips to the display when yields follow each other.
    const auto now = std::chrono::steady_clock::now();
    if (now - m_LastRepaint >= std::chrono::milliseconds(15)) {
        m_LastRepaint = now;
        for (wxWindow* pWindow : wxTopLevelWindows) {
            if (pWindow->IsShown()) {
                pWindow->Update();
            }
        }
    }
    m_iWaitDepth--;
}

// ---------------------------------------------------------------------------
// Start-up.

void COstrelDlg::StartUp() {
    KillTimer(kTimerStartUp);
    m_Engine.m_bClosing = false;
    ClearDebugLog();
    WriteDebugLog("%s", LoadResString(120).c_str());
    WriteDebugLog("%s", LoadResString(121).c_str());
    g_Options.Load();
    ApplyLoadedOptions(g_Options);
    if (g_Options.Debug) {
        char csDirectory[1024];
        if (getcwd(csDirectory, sizeof csDirectory) == nullptr) {
            WriteDebugLog("%s", LoadResString(125).c_str());
        } else {
            WriteDebugLog(LoadResString(122).c_str(), csDirectory);
            uint64_t iFreeBytes = 0;
            if (!FreeDiskBytes(csDirectory, &iFreeBytes)) {
                WriteDebugLog("%s", LoadResString(124).c_str());
            } else {
                WriteDebugLog(LoadResString(126).c_str(),
                              static_cast<unsigned long long>(iFreeBytes / 1024));
                if (iFreeBytes <
                        static_cast<uint64_t>(std::max<int64_t>(g_Options.lMinFreeSpace, 0)) &&
                    g_Options.lMinFreeSpace > 0) {
                    MessageAndLog(LoadResString(123).c_str(),
                                  static_cast<unsigned long long>(iFreeBytes / 1048576),
                                  static_cast<int>(g_Options.lMinFreeSpace / 1048576));
                    g_Options.Debug = false;
                }
            }
        }
    }
    // The free-space check above may have switched the log off.
    g_bDebugLogEnabled = g_Options.Debug;
    WriteDebugLog(LoadResString(127).c_str(), ProcSpeedRead().c_str());
    const std::string sPcapVersion = pcap_lib_version();
    WriteDebugLog(LoadResString(199).c_str(), sPcapVersion.c_str());
    if (IsPcapVersionTooOld(sPcapVersion)) {
        WriteDebugLog(LoadResString(200).c_str(), sPcapVersion.c_str());
    }
    m_Progress.Hide();
    EnableTree(true);

    CopyMSTPTimingOptions(g_Options, g_MSTPStack);
    m_Engine.CloseCapture();

    if (g_Options.bShowModeDlgOnStart) {
        OpenSettings(kSettingsPageNetwork);
    } else {
        m_Engine.OnSelectNetworkDevice();
    }
    if (g_Options.GeneralSettingsRefresh_bAutoRunRefresh && !m_Engine.m_bClosing) {
        StartProgressBar(kRefreshProgressMs);
        m_Engine.RefreshData();
    }
    if (m_bShutDownStarted) {
        return;
    }
    SetTimer(kTimerUpdateCheck, 5000);
    SetTimer(kTimerYield, 500);
    YieldToUI();
    if (m_bShutDownStarted) {
        return;
    }
    const int64_t iMonitorMs = static_cast<int64_t>(g_Options.iMonitorList_refresh_interval) * 1000;
    SetTimer(kTimerMonitorPoll,
             static_cast<int>(std::clamp<int64_t>(iMonitorMs, INT_MIN, INT_MAX)));
    SetTimer(kTimerFYINotes, 5000);
    UpdateGlobalFYINotes();
    m_bStartedUp = true;
}

void COstrelDlg::OnAutomaticUpdateCheck() {
    ArmUpdateCheck(g_Options.lAutoUpdateTime);
    if (!g_Options.bAutoUpdate) {
        return;
    }
    const std::string sVersion = ProductVersion();
    StartProgressBar(kUpdateProgressMs);
    int iResult = CKelvaneCom::CheckVersion(LoadResString(kProductText), sVersion, "");
    StopProgressBar();
    if (iResult >= 1 && !g_Options.bAskingForUpdate && !m_Engine.m_bClosing) {
        g_Options.bAskingForUpdate = true;
        if (MessageAndLog(MB_YESNO, "%s", LoadResString(286).c_str()) == IDYES) {
            ShellOpen(CKelvaneCom::GetHost() + kInstallerPath);
        }
        g_Options.bAskingForUpdate = false;
    }
}

// ---------------------------------------------------------------------------
// Progress bar.

void COstrelDlg::OnProgressShown(int iPosition, bool bShown) {
    m_ProgressBar->SetValue(iPosition);
    if (m_ProgressBar->IsShown() != bShown) {
        m_ProgressBar->Show(bShown);
        if (bShown) {
            // A bar hidden while the window was resized keeps its old size until
            // laid out; the waits that follow may not paint: drawn now.
            m_ProgressBar->GetParent()->Layout();
            m_ProgressBar->Refresh();
            m_ProgressBar->Update();
        }
    }
}

void COstrelDlg::OnProgressStepping(bool bStepping, int iPeriodMs) {
    if (bStepping) {
        SetTimer(kTimerProgress, iPeriodMs);
    } else {
        KillTimer(kTimerProgress);
    }
}

void COstrelDlg::StartProgressBar(int iDurationMs) {
    TraceEntry("COstrelDlg::StartProgressBar()\n");
    m_Progress.Start(iDurationMs);
}

void COstrelDlg::StepProgressBar() {
    TraceEntry("COstrelDlg::StepProgressBar()\n");
    if (m_Progress.Step()) {
        EnableTree(true);
    }
}

void COstrelDlg::StopProgressBar() {
    m_Progress.Stop();
}

void COstrelDlg::WaitForProgressBar() {
    while (!m_Engine.m_bClosing && m_Progress.IsShown()) {
        if (ProgressRemainingMs() < 0) {
            break;
        }
        // 100 ms in short slices, painting and answering between them.
        for (int i = 0; i < 10 && !m_Engine.m_bClosing; i++) {
            wxMilliSleep(10);
            YieldToUI();
        }
    }
}

// ---------------------------------------------------------------------------
// Shut-down.

void COstrelDlg::OnExit() {
    if (m_bShutDownStarted) {
        return;
    }
    m_bShutDownStarted = true;
    WriteDebugLog("%s", LoadResString(210).c_str());
    m_Engine.m_bClosing = true;
    CKelvaneCom::SetClosing(true);
    for (int iTimerID = 0; iTimerID <= 10; iTimerID++) {
        KillTimer(iTimerID);
    }
    g_MSTPStack.Disconnect();
    HideMonitorTable();
    wxMilliSleep(1);
    g_Options.Save();
    // In memory only: the file keeps the user's choice.
    g_Options.bEnabledBACnetIP = false;
    g_Options.bEnabledBACnetEth = false;
    g_Options.bEnabledBACnetMSTP = false;
    wxMilliSleep(1);
    // What the waits still hold (devices, socket, capture, the window itself) is
    // released by FinishExit once no wait and no handler of this window runs.
    FinishExit();
}

void COstrelDlg::FinishExit() {
    if (m_bShutDownFinished || m_iWaitDepth > 0 || m_iHandlerDepth > 0 || m_Engine.IsBusy()) {
        return;
    }
    m_bShutDownFinished = true;
    DestroyMonitorTable();
    EnableTree(false);
    m_Engine.ClearDeviceList();
    m_pTreeView->DeleteAllItems();
    m_Engine.m_pUDPSocket->Close();
    m_Engine.CloseCapture();
    // Transfers in flight were abandoned by SetClosing; their workers end soon.
    CKelvaneCom::WaitForWorkers(std::chrono::milliseconds(3000));
    Destroy();
}

// ---------------------------------------------------------------------------
// Commands.

LinkStatus COstrelDlg::CurrentLinkStatus() const {
    LinkStatus links;
    links.iMSTPReconnectCount = g_MSTPStack.iReconnectCount;
    links.bMSTPConnected = g_MSTPStack.bConnected;
    links.bCaptureOpen = m_Engine.m_pCapture != nullptr;
    return links;
}

void COstrelDlg::OnRefresh() {
    TraceEntry("COstrelDlg::OnRefresh()\n");
    const LinkStatus links = CurrentLinkStatus();
    const bool bUsable = g_Options.AnyLinkUsable(links.bMSTPConnected, links.bCaptureOpen);
    if (!bUsable) {
        LockingFYIMessageBox(kMessageNoNetworks, true);
        return;
    }
    RemoveFYINote(nullptr, kNoteClickRefresh);
    LockingFYIMessageBox(kMessageRefreshHelp, false);
    StartProgressBar(kRefreshProgressMs);
    EnableTree(false);
    m_Engine.RefreshData();
    m_Engine.ReceivePoll();
    EnableTree(true);
}

void COstrelDlg::OnUpdates() {
    const std::string sVersion = ProductVersion();
    StartProgressBar(kUpdateProgressMs);
    int iResult = CKelvaneCom::CheckVersion(LoadResString(kProductText), sVersion, "");
    StopProgressBar();
    if (m_Engine.m_bClosing) {
        return;
    }
    if (iResult == 0) {
        MessageAndLog("%s", LoadResString(211).c_str());
    } else if (iResult >= 1) {
        if (MessageAndLog(MB_YESNO, "%s", LoadResString(286).c_str()) == IDYES) {
            ShellOpen(CKelvaneCom::GetHost() + kInstallerPath);
        }
    } else {
        MessageAndLog("%s", LoadResString(312).c_str());
    }
}

void COstrelDlg::OnLogoClicked() {
    CKelvaneCom::Referral(LoadResString(kProductText), ProductVersion());
}

void COstrelDlg::OnNetwork() {
    TraceEntry("COstrelDlg::OnNetwork()\n");
    OpenSettings(kSettingsPageNetwork);
}

void COstrelDlg::OnMenuOptions() {
    TraceEntry("COstrelDlg::OnMenuOptions()\n");
    OpenSettings(kSettingsPageGeneral);
}

void COstrelDlg::OnMonitorTable() {
    ShowMonitorTable();
    m_MonitorList.RefreshView();
}

void COstrelDlg::OnClearObjectList() {
    // Inside a running engine procedure the deletion waits for its end; the
    // tree follows in OnDeviceListCleared.
    m_Engine.ClearDeviceList();
}

void COstrelDlg::OnDeviceListCleared() {
    m_pTreeView->DeleteAllItems();
    if (!m_bShutDownStarted) {
        UpdateGlobalFYINotes();
    }
}

void COstrelDlg::OnAddToMonitorList() {
    CBACnetDevice* pDevice = m_pDeviceTree->GetSelectedDevice();
    CBACnetElement* pElement = m_pDeviceTree->GetSelectedElement();
    if (pDevice == nullptr || pElement == nullptr) {
        return;
    }
    m_MonitorList.AddPoint(pDevice->iDeviceID, pDevice->iNetwork, pDevice->iNetworkType,
                           pDevice->cIPAddress, pDevice->cMACAddress, pDevice->cSADR,
                           pDevice->cSADRLength, pElement->iObjectType, pElement->iInstanceNumber);
    OnMonitorTable();
}

void COstrelDlg::OnRefreshTreeElement() {
    TraceEntry("OnRefreshTreeElement()\n");
    CBACnetDevice* pDevice = m_pDeviceTree->GetSelectedDevice();
    if (pDevice == nullptr) {
        return;
    }
    CBACnetElement* pElement = m_pDeviceTree->GetSelectedElement();
    if (pElement != nullptr) {
        m_Engine.GetElementsInfo(pDevice, pElement);
    } else {
        m_Engine.GetDevicesInfo(pDevice);
    }
}

// Hooks of the dialogs that come with their own issues.

void COstrelDlg::OpenSettings(int iPage) {
    // What applying the sheet reaches: the links, timer 4, the debug log, the notes
    // and the FYI box of the property-type warning.
    class CSheetHost : public ISettingsHost {
    public:
        explicit CSheetHost(COstrelDlg& dlg) : m_Dlg(dlg) {}
        void OpenMSTP(const MSTPLinkValues& values) override { m_Dlg.m_Engine.OpenMSTP(values); }
        void OpenBACnetEthernet(const EthernetLinkValues& values) override {
            m_Dlg.m_Engine.OpenBACnetEthernet(values);
        }
        void OpenBACnetIP(const IPLinkValues& values) override {
            m_Dlg.m_Engine.OpenBACnetIP(values);
        }
        void CloseEthernetLinks() override { m_Dlg.m_Engine.CloseEthernetLinks(); }
        void SetUpdateTimer(int32_t lPeriodMs) override { m_Dlg.ArmUpdateCheck(lPeriodMs); }
        void SetDebugLogEnabled(bool bEnabled) override { g_bDebugLogEnabled = bEnabled; }
        void UpdateGlobalFYINotes() override { m_Dlg.UpdateGlobalFYINotes(); }
        int ShowFYIBox(const FYIBoxRequest& request) override { return m_Dlg.ShowFYIBox(request); }

    private:
        COstrelDlg& m_Dlg;
    } host(*this);
    OpenSettingsSheet(BoxOwner(this), iPage, host);
}

void COstrelDlg::OnAbout() {
    RunAboutBox(this);
}

void COstrelDlg::OnMenuWrite() {
    RunWriteCommand(this, m_Engine, m_pDeviceTree->GetSelectedDevice(),
                    m_pDeviceTree->GetSelectedElement());
}

void COstrelDlg::OnMenuReport() {
    m_ReportCommand.OnMenuReport(m_Engine);
}

void COstrelDlg::CreateMonitorTable() {
    if (m_pMonitorListDlg == nullptr) {
        m_pMonitorListDlg = new CMonitorListDlg(this, m_MonitorList);
        // A missing or unreadable file leaves the new table as it is.
        m_MonitorList.LoadMonitorList("points_list.xml", true);
    }
}

void COstrelDlg::ShowMonitorTable() {
    CreateMonitorTable();
    m_pMonitorListDlg->Show();
    // Placed the first time only: shown again, it stays where the user left it.
    if (!m_bMonitorTablePlaced) {
        m_bMonitorTablePlaced = true;
        PlaceMonitorTable();
    }
    m_pMonitorListDlg->Raise();
}

// Beside the main window where the screen has room (right, else left), else
// below its buttons: the table never hides them when it can help it.
void COstrelDlg::PlaceMonitorTable() {
    const int iScreen = wxDisplay::GetFromWindow(this);
    const wxRect area = wxDisplay(iScreen == wxNOT_FOUND ? 0u : unsigned(iScreen)).GetClientArea();
    // The client area as the display has it (the toolkit's record of a
    // top-level window's place can be stale under a window manager).
    const wxRect main(ClientToScreen(wxPoint(0, 0)), GetClientSize());
    const wxSize table = m_pMonitorListDlg->GetSize();
    wxPoint at(main.GetRight() + 1, main.y);
    if (at.x + table.x > area.GetRight() + 1) {
        at.x = main.x - table.x;
    }
    if (at.x < area.x) {
        // Below the buttons, as far left as the window.
        at = wxPoint(main.x, m_btnExit->ClientToScreen(wxPoint(0, m_btnExit->GetSize().y)).y);
    }
    PlaceWithinScreen(m_pMonitorListDlg, at);
}

void COstrelDlg::HideMonitorTable() {
    if (m_pMonitorListDlg != nullptr) {
        m_pMonitorListDlg->Hide();
    }
}

void COstrelDlg::DestroyMonitorTable() {
    if (m_pMonitorListDlg != nullptr) {
        m_pMonitorListDlg->Destroy();
        m_pMonitorListDlg = nullptr;
    }
}

bool COstrelDlg::IsMonitorTableShown() const {
    return m_pMonitorListDlg != nullptr && m_pMonitorListDlg->IsShown();
}

IMonitorTable* COstrelDlg::GetVisibleMonitorTable() {
    return IsMonitorTableShown() ? &m_MonitorList : nullptr;
}

// ---------------------------------------------------------------------------
// FYI boxes.

// Owned by the window that raised the box (the monitor table during its poll,
// the settings sheet), else this one.
int COstrelDlg::ShowFYIBox(const FYIBoxRequest& request) {
    return ShowWxFYIBox(BoxOwner(this), *this, request);
}

int COstrelDlg::LockingFYIMessageBox(int iMessageID, bool bForced) {
    return WxLockingFYIMessageBox(BoxOwner(this), *this, iMessageID, bForced);
}

// ---------------------------------------------------------------------------
// Device tree.

TreeItem COstrelDlg::AddDevice(int32_t iInstance, uint16_t iNetwork, NetworkType iType,
                               const uint8_t* /*pIP*/, const uint8_t* /*pMAC*/,
                               const uint8_t* /*pSADR*/, uint8_t /*cSADRLength*/) {
    return m_pDeviceTree->AddDevice(iInstance, iNetwork, iType);
}

TreeItem COstrelDlg::AddElement(CBACnetDevice* pDevice, int32_t iObjectType, int32_t iInstance) {
    return m_pDeviceTree->AddElement(pDevice, iObjectType, iInstance);
}

TreeItem COstrelDlg::AddProperty(CBACnetDevice* pDevice, CBACnetElement* pElement,
                                 uint8_t cPropertyID, const std::string& sValue) {
    return m_pDeviceTree->AddProperty(pDevice, pElement, cPropertyID, sValue);
}

bool COstrelDlg::AddFYINote(TreeItem parent, int iMessageID) {
    return m_pDeviceTree->AddFYINote(parent, iMessageID);
}

void COstrelDlg::RemoveFYINote(TreeItem parent, int iMessageID) {
    m_pDeviceTree->RemoveFYINote(parent, iMessageID);
}

void COstrelDlg::UpdateGlobalFYINotes() {
    m_pDeviceTree->UpdateGlobalFYINotes(CurrentLinkStatus());
}

void COstrelDlg::EnableTree(bool bEnable) {
    m_BACnetTree->Enable(bEnable);
}

void COstrelDlg::ShowTreeItem(TreeItem item) {
    m_bExpandingAll = true;
    m_pTreeView->SelectSetFirstVisible(item);
    m_pTreeView->Expand(item);
    m_bExpandingAll = false;
}

void COstrelDlg::ExpandAllItemsInBACnetTree(TreeItem item) {
    if (item == nullptr) {
        item = m_pTreeView->GetChildItem(nullptr);
    }
    // The generic tree reports these expansions as expanding events: they read nothing.
    m_bExpandingAll = true;
    m_pDeviceTree->ExpandAllItemsInBACnetTree(item);
    m_bExpandingAll = false;
}

// Reads nothing, as the report's expansion does: a read per expanded item
// would flood the network.
void COstrelDlg::ExpandBelowCurrentRow() {
    m_bExpandingAll = true;
    const wxTreeItemId current = m_BACnetTree->GetSelection();
    if (current.IsOk()) {
        m_BACnetTree->ExpandAllChildren(current);
    } else {
        const wxTreeItemId root = m_BACnetTree->GetRootItem();
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = m_BACnetTree->GetFirstChild(root, cookie); item.IsOk();
             item = m_BACnetTree->GetNextChild(root, cookie)) {
            m_BACnetTree->ExpandAllChildren(item);
        }
    }
    m_bExpandingAll = false;
}

void COstrelDlg::OnTreeExpanding(wxTreeEvent& event) {
    TraceEntry("OnItemexpandingTree()\n");
    wxTreeItemId item = event.GetItem();
    if (m_bExpandingAll || m_bShutDownStarted || !item.IsOk() ||
        item == m_BACnetTree->GetRootItem()) {
        return;
    }
    // The expanding item (from the mouse or the keyboard) is selected now; the
    // network read runs once the notification has returned, so the tree's own
    // code never works on items deleted during that wait.
    m_BACnetTree->SelectItem(item);
    CallAfter([this] { Handle([this] { OnRefreshTreeElement(); }); });
}

void COstrelDlg::OnTreeRightClick(wxTreeEvent& event) {
    TraceEntry("COstrelDlg::OnRClick()\n");
    wxTreeItemId item = event.GetItem();
    if (!item.IsOk()) {
        return;
    }
    m_BACnetTree->SelectItem(item);
    CallAfter([this] { Handle([this] { ShowTreePopup(false); }); });
}

void COstrelDlg::ShowTreePopup(bool bAtRow) {
    TreeItem item = m_pTreeView->GetSelectedItem();
    if (item == nullptr || m_bShutDownStarted) {
        return;
    }
    const std::string sLabel = m_pTreeView->GetItemText(item);
    int iDepth = 0;
    for (TreeItem parent = m_pTreeView->GetParentItem(item); parent;
         parent = m_pTreeView->GetParentItem(parent)) {
        iDepth++;
    }
    const bool bWrite = sLabel.find(GetPropertyName(kPropertyPresentValue)) != std::string::npos;
    const bool bMonitor = iDepth >= 4;
    wxMenu menu;
    menu.Append(kIdTreeRefresh, "Refresh");
    if (bWrite || bMonitor) {
        menu.AppendSeparator();
    }
    if (bWrite) {
        menu.Append(kIdTreeWrite, wxString::FromUTF8(LoadResString(254)));
    }
    if (bMonitor) {
        menu.Append(kIdTreeAddToMonitor, wxString::FromUTF8(LoadResString(255)));
    }
    // From the keyboard the menu opens just below the row's label, wherever the
    // pointer rests; from a click, at the pointer.
    wxPoint place = wxGetMousePosition();
    bool bRowPlace = false;
    if (bAtRow) {
        wxRect row;
        m_BACnetTree->EnsureVisible(wxTreeItemId(item));
        bRowPlace = m_BACnetTree->GetBoundingRect(wxTreeItemId(item), row, true);
        if (bRowPlace) {
            place = m_BACnetTree->ClientToScreen(wxPoint(row.x, row.GetBottom() + 1));
        }
    }
    if (m_ShowTreePopup) {
        m_ShowTreePopup(menu, place);
        return;
    }
    PopupMenu(&menu, bRowPlace ? ScreenToClient(place) : wxDefaultPosition);
}

void COstrelDlg::OnDblclkTree() {
    TraceEntry("OnDblclkTree()\n");
    TreeItem item = m_pTreeView->GetSelectedItem();
    if (item == nullptr || m_bShutDownStarted) {
        return;
    }
    int iMessageID = CDeviceTree::ParseFYINoteID(m_pTreeView->GetItemText(item));
    if (iMessageID >= 0) {
        LockingFYIMessageBox(iMessageID, true);
        return;
    }
    OnRefreshTreeElement();
}
