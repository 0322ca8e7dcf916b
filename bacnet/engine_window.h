// What the engine, the data links and the report command ask of the main
// window, as narrow roles. Each operation does nothing by default, so a fake
// overrides only what it looks at, and the engine's do-nothing window needs
// no null checks. Code that needs one role takes that role only.
#pragma once

#include <cstdint>
#include <string>

#include "bacnet/network_type.h"

class CBACnetDevice;
class CBACnetElement;
class IMonitorTable;

// A device-tree item handle of the window; null is none.
using TreeItem = void*;

// A box of the FYI kind with the caller's own text and buttons: -1 left, 0 OK,
// +1 right; Esc or the close box answer iCancelResult.
struct FYIBoxRequest {
    int iRID = 0;  // message id, index of its do-not-show flag
    std::string sMessage;
    bool bShowLeft = false;
    std::string sLeft;
    bool bShowOK = true;
    std::string sOK;
    bool bShowRight = false;
    std::string sRight;
    int iCancelResult = 1;
};

// Every wait of the program pumps through it.
class IUIPump {
public:
    virtual ~IUIPump() = default;
    // Dispatches pending window events without blocking (one level of a wait).
    virtual void YieldToUI() {}
};

// The window timer whose tick runs the receive poll; the engine arms it
// (COstrelEngine::ArmReceivePoll) and the window runs the poll on it.
constexpr int kReceivePollTimer = 2;

// The window timers the data links run their receive poll on.
class IWindowTimers {
public:
    virtual ~IWindowTimers() = default;
    virtual void SetTimer(int /*iTimerID*/, int /*iPeriodMs*/) {}
    virtual void KillTimer(int /*iTimerID*/) {}
};

// The device tree as an observer of the engine's device list: each Add finds
// the record the engine made and shows it (null when there is none to show).
class IDeviceTreeObserver {
public:
    virtual ~IDeviceTreeObserver() = default;
    virtual TreeItem AddDevice(int32_t /*iInstance*/, uint16_t /*iNetwork*/, NetworkType /*iType*/,
                               const uint8_t* /*pIP*/, const uint8_t* /*pMAC*/,
                               const uint8_t* /*pSADR*/, uint8_t /*cSADRLength*/) {
        return nullptr;
    }
    virtual TreeItem AddElement(CBACnetDevice* /*pDevice*/, int32_t /*iObjectType*/,
                                int32_t /*iInstance*/) {
        return nullptr;
    }
    virtual TreeItem AddProperty(CBACnetDevice* /*pDevice*/, CBACnetElement* /*pElement*/,
                                 uint8_t /*cPropertyID*/, const std::string& /*sValue*/) {
        return nullptr;
    }
    // FYI notes under an item (none: at the root).
    virtual bool AddFYINote(TreeItem /*parent*/, int /*iMessageID*/) { return false; }
    virtual void RemoveFYINote(TreeItem /*parent*/, int /*iMessageID*/) {}
    // The root notes that follow the links and the settings.
    virtual void UpdateGlobalFYINotes() {}
    // The engine has emptied its device list (deferred to the end of the running
    // procedure when requested inside one): the window clears its tree.
    virtual void OnDeviceListCleared() {}
};

// The window's own tree commands.
class ITreeCommands {
public:
    virtual ~ITreeCommands() = default;
    // The "clear object list" command: empties the device list and the tree.
    virtual void OnClearObjectList() {}
    virtual void EnableTree(bool /*bEnable*/) {}
    // Scrolls the tree so that the item is the topmost visible one, and expands it.
    virtual void ShowTreeItem(TreeItem /*item*/) {}
    // Expands the item, its children and its following siblings (none: from the
    // first root item); reads nothing from the network.
    virtual void ExpandAllItemsInBACnetTree(TreeItem /*item*/) {}
};

class IFYIBoxes {
public:
    virtual ~IFYIBoxes() = default;
    virtual int ShowFYIBox(const FYIBoxRequest& request) { return request.iCancelResult; }
    // The numbered FYI message (bForced: even when its do-not-show flag is set).
    virtual int LockingFYIMessageBox(int /*iMessageID*/, bool /*bForced*/) { return 0; }
};

class IProgressView {
public:
    virtual ~IProgressView() = default;
    virtual void StartProgressBar(int /*iDurationMs*/) {}
    virtual void StopProgressBar() {}
    // Returns when the progress bar has run out, dispatching events meanwhile.
    virtual void WaitForProgressBar() {}
};

class ISettingsOpener {
public:
    virtual ~ISettingsOpener() = default;
    // Opens the settings sheet at the page.
    virtual void OpenSettings(int /*iPage*/) {}
};

class IMonitorTableView {
public:
    virtual ~IMonitorTableView() = default;
    // The monitor table while it is visible, else null.
    virtual IMonitorTable* GetVisibleMonitorTable() { return nullptr; }
};

// The whole window, as the engine holds it: the main window implements every
// role; an instance of this class is the do-nothing window.
class IEngineWindow : public IUIPump,
                      public IWindowTimers,
                      public IDeviceTreeObserver,
                      public ITreeCommands,
                      public IFYIBoxes,
                      public IProgressView,
                      public ISettingsOpener,
                      public IMonitorTableView {};
