// Discovery and refresh of the whole network, one device, and an object list
// read entry by entry.
#include <algorithm>

#include "bacnet/engine.h"
#include "bacnet/res_message.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/trace.h"

namespace {

constexpr int kMessageRefreshHelp = 276;
constexpr int kNoteClickRefresh = 330;
constexpr int kNoteIndexMethodDevice = 322;
constexpr uint8_t kPropertyAll = 8;
constexpr uint8_t kPropertyObjectList = 76;
constexpr uint32_t kHighestArrayIndex = 0xFFFF;  // the index requests carry 16 bits

}  // namespace

void CBACnetEngine::RefreshData() {
    TraceEntry("COstrelDlg::RefreshData()\n");
    if (IsHalted()) {
        return;
    }
    CBusyScope busy(*this);
    WriteDebugLog("FYI. Refresh Data");
    if (!g_Options.GeneralSettingsRefresh_bRefreshDevices) {
        Boxes().LockingFYIMessageBox(kMessageRefreshHelp, true);
        return;
    }
    m_iRefreshDepth++;
    TreeObserver().RemoveFYINote(nullptr, kNoteClickRefresh);
    SendWhoIs();
    SleepMs(500);
    ReceivePoll();
    // Devices found while the loop runs are read in the same refresh: the size
    // is read again on every pass. Records stay put while this runs (deletion
    // is deferred), but a record is taken from its list again after every wait.
    for (size_t i = 0; i < m_DeviceList.vDevices.size() && !IsHalted(); i++) {
        CBACnetDevice* pDevice = m_DeviceList.vDevices[i].get();
        if (!GetDevicesInfo(pDevice)) {
            LogResMessage(224, pDevice->iDeviceID);
        }
        ReceivePoll();
        SleepMs(10);
        if (!g_Options.GeneralSettingsRefresh_bRefreshElements) {
            continue;
        }
        for (size_t j = 0; j < pDevice->vElements.size() && !IsHalted(); j++) {
            CBACnetElement* pElement = pDevice->vElements[j].get();
            if (!GetElementsInfo(pDevice, pElement)) {
                LogResMessage(225, pDevice->iDeviceID, pElement->iInstanceNumber);
            }
            ReceivePoll();
            SleepMs(10);
        }
    }
    if (!IsHalted()) {
        SleepMs(500);
        ReceivePoll();
    }
    m_iRefreshDepth--;
}

bool CBACnetEngine::GetDevicesInfo(CBACnetDevice* pDevice) {
    TraceEntry("COstrelDlg::GetDevicesInfo()\n");
    if (IsHalted() || pDevice == nullptr) {
        return false;
    }
    CBusyScope busy(*this);
    if (g_Options.bOverRide_ReadObjectsFromIndex || pDevice->bReadObjectsByIndex) {
        TreeItem item = ShowDevice(pDevice);
        if (pDevice->bReadObjectsByIndex) {
            TreeObserver().AddFYINote(item, kNoteIndexMethodDevice);
        } else {
            TreeObserver().RemoveFYINote(item, kNoteIndexMethodDevice);
        }
        // The answer, the number of entries, starts the reads entry by entry.
        return GetDevicesObjects(pDevice, 0);
    }
    if (!SendReadProperty(pDevice, nullptr, kPropertyAll, true)) {
        return false;
    }
    // An Abort for segmentation during that wait has switched the device to
    // index reads and read its object list that way already.
    if (pDevice->bReadObjectsByIndex) {
        return true;
    }
    return SendReadProperty(pDevice, nullptr, kPropertyObjectList, false);
}

bool CBACnetEngine::GetDeviceObjectsUsing_array_index(CBACnetDevice* pDevice, uint32_t iFirst,
                                                      uint32_t iLast) {
    TraceEntry("COstrelDlg::GetDeviceObjectsUsing_array_index()\n");
    if (m_bIndexReadRunning) {
        return false;
    }
    if (pDevice == nullptr) {
        TraceEntry("COstrelDlg::GetDeviceObjectsUsing_array_index() - Bad Prameters\n");
        return false;
    }
    CBusyScope busy(*this);
    m_bIndexReadRunning = true;
    // An index beyond 16 bits cannot be asked for; a device claiming more
    // entries does not keep the reads going for ever.
    iLast = std::min(iLast, kHighestArrayIndex);
    int64_t iDuration = iLast >= iFirst ? (static_cast<int64_t>(iLast) - iFirst) * 1000 : 0;
    Progress().StartProgressBar(static_cast<int>(std::min<int64_t>(iDuration, 0x7FFFFFFF)));
    // A device the user removed during a wait (a monitor table's record) is
    // only kept until this ends: its reads stop.
    for (uint32_t iIndex = iFirst; iIndex <= iLast && !IsHalted() && !pDevice->bRemoved; iIndex++) {
        GetDevicesObjects(pDevice, static_cast<uint16_t>(iIndex));
        SleepMs(1);
    }
    Progress().StopProgressBar();
    m_bIndexReadRunning = false;
    return true;
}
