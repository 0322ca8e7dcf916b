#include "reports/report_command.h"

#include <string>

#include "bacnet/engine.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/strings.h"
#include "core/trace.h"
#include "reports/reports.h"

namespace {

constexpr int kMessageReportNotice = 340;
constexpr int kMessageReportFailed = 113;

// Resets the running flag however the command ends.
class CRunningFlag {
public:
    explicit CRunningFlag(bool& bFlag) : m_bFlag(bFlag) { m_bFlag = true; }
    ~CRunningFlag() { m_bFlag = false; }
    CRunningFlag(const CRunningFlag&) = delete;
    CRunningFlag& operator=(const CRunningFlag&) = delete;

private:
    bool& m_bFlag;
};

// The device at the position, read again after every wait; null when the
// position is empty or beyond the list.
CBACnetDevice* DeviceAt(CBACnetEngine& engine, size_t i) {
    auto& devices = engine.m_DeviceList.vDevices;
    return i < devices.size() ? devices[i].get() : nullptr;
}

CBACnetElement* ElementAt(CBACnetDevice* pDevice, size_t j) {
    if (pDevice == nullptr || j >= pDevice->vElements.size()) {
        return nullptr;
    }
    return pDevice->vElements[j].get();
}

// The roles of the window the walk works with.
struct WalkWindow {
    IProgressView& progress;
    ITreeCommands& tree;
};

// Reads every element of the device at position i, as long as nothing halts.
void ReadElements(CBACnetEngine& engine, const WalkWindow& window, size_t i) {
    for (size_t j = 0; !engine.IsHalted(); j++) {
        CBACnetDevice* pDevice = DeviceAt(engine, i);
        if (pDevice == nullptr || j >= pDevice->vElements.size()) {
            return;
        }
        CBACnetElement* pElement = ElementAt(pDevice, j);
        if (pElement == nullptr) {
            continue;
        }
        window.progress.StartProgressBar(g_Options.bOverRide_ReadPropertiesFromList ? 10000 : 5000);
        engine.GetElementsInfo(pDevice, pElement);
        engine.ReceivePoll();
        engine.SleepMs(50);
        pDevice = DeviceAt(engine, i);
        pElement = ElementAt(pDevice, j);
        if (engine.IsHalted() || pElement == nullptr) {
            continue;
        }
        window.tree.ShowTreeItem(
            engine.ShowElement(pDevice, pElement->iObjectType, pElement->iInstanceNumber));
    }
}

// Steps through the device list by position; devices that answer late are
// read as well, since the length is read again before each device.
void ReadDevices(CBACnetEngine& engine, const WalkWindow& window) {
    for (size_t i = 0; !engine.IsHalted() && i < engine.m_DeviceList.vDevices.size(); i++) {
        CBACnetDevice* pDevice = DeviceAt(engine, i);
        if (pDevice == nullptr) {
            continue;
        }
        bool bByIndex = pDevice->bReadObjectsByIndex || g_Options.bOverRide_ReadObjectsFromIndex;
        window.progress.StartProgressBar(bByIndex ? 30000 : 5000);
        engine.GetDevicesInfo(pDevice);
        engine.SleepMs(100);
        engine.ReceivePoll();
        pDevice = DeviceAt(engine, i);
        if (engine.IsHalted() || pDevice == nullptr) {
            continue;
        }
        window.tree.ShowTreeItem(engine.ShowDevice(pDevice));
        ReadElements(engine, window, i);
    }
}

// Writes the folder; dispatches no event, so the list stays as it is meanwhile.
// A failed report is cleared away and 113 shown; an entry that the clean-up
// cannot remove ends it with the box naming that entry instead.
void WriteReport(const CBACnetDeviceList& list) {
    std::string sFileError;
    if (CreateReports(&list, &sFileError)) {
        return;
    }
    if (sFileError.empty() && ClearReportsFolder(&sFileError)) {
        MessageAndLog(MB_OK, "%s", LoadResString(kMessageReportFailed).c_str());
        return;
    }
    MessageAndLog(MB_OK, "%s", sFileError.c_str());
}

}  // namespace

void CReportCommand::OnMenuReport(CBACnetEngine& engine) {
    TraceEntry("COstrelDlg::OnMenuReport()\n");
    if (engine.m_bClosing || !engine.HasWindow() || m_bRunning) {
        return;
    }
    const WalkWindow window{engine.Progress(), engine.TreeCommands()};
    CRunningFlag running(m_bRunning);
    if (engine.Boxes().LockingFYIMessageBox(kMessageReportNotice, false) != 0) {
        return;
    }
    {
        // An engine procedure: a clear of the device list meanwhile waits for its end.
        CBACnetEngine::CBusyScope busy(engine);
        window.tree.EnableTree(false);
        engine.UIPump().YieldToUI();

        window.progress.StartProgressBar(g_Options.bOverRide_ReadObjectsFromIndex ? 60000 : 5000);
        engine.SendWhoIs();
        engine.SleepMs(500);
        engine.ReceivePoll();
        ReadDevices(engine, window);

        if (!engine.IsHalted()) {
            engine.SleepMs(500);
            engine.ReceivePoll();
            window.tree.ExpandAllItemsInBACnetTree(nullptr);
            engine.SleepMs(500);
            engine.ReceivePoll();
            window.tree.ExpandAllItemsInBACnetTree(nullptr);
            window.progress.WaitForProgressBar();
            engine.ReceivePoll();
        }
        if (!engine.IsHalted()) {
            WriteReport(engine.m_DeviceList);
        }
        window.tree.EnableTree(true);
    }
}
