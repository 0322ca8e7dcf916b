// The engine's procedure depth, the deletion of the device list and of the
// graveyard's records (deferred while a procedure may still hold records
// across a wait), and the records made before the tree is told.
#include <algorithm>
#include <chrono>
#include <thread>

#include "bacnet/engine.h"
#include "bacnet/request_encoding.h"
#include "core/options.h"
#include "core/stopwatch.h"

CBACnetEngine::CBusyScope::CBusyScope(CBACnetEngine& engine) : m_Engine(engine) {
    if (m_Engine.m_iBusyDepth++ == 0) {
        m_Engine.m_Graveyard.SetHolding(true);
    }
}

CBACnetEngine::CBusyScope::~CBusyScope() {
    if (--m_Engine.m_iBusyDepth > 0) {
        return;
    }
    m_Engine.m_Graveyard.SetHolding(false);
    if (m_Engine.m_bClearPending) {
        m_Engine.m_bClearPending = false;
        m_Engine.ClearDeviceList();
    }
}

void CBACnetEngine::ClearDeviceList() {
    if (m_iBusyDepth > 0) {
        m_bClearPending = true;
        return;
    }
    m_DeviceList.Clear();
    m_InvokeTable.ReleaseAll();
    g_Options.bWaitingForResponse = false;
    TreeObserver().OnDeviceListCleared();
}

CBACnetDevice* CBACnetEngine::RecordDeviceOf(const CBACnetDevice& device) {
    return m_DeviceList.RecordDevice(device.iDeviceID, device.iNetwork, device.iNetworkType,
                                     device.cIPAddress, device.cMACAddress, device.cSADR,
                                     device.cSADRLength);
}

void CBACnetEngine::RecordElementOf(CBACnetDevice* pDevice, int32_t iObjectType,
                                    int32_t iInstance) {
    if (CBACnetDeviceList::RecordElement(pDevice, iObjectType, iInstance) != nullptr) {
        RecordDeviceOf(*pDevice);
    }
}

void CBACnetEngine::RecordProperty(CBACnetDevice* pDevice, CBACnetElement* pElement,
                                   uint8_t cPropertyID, const std::string& sText) {
    if (pElement == nullptr) {
        pDevice->SetProperty(cPropertyID, sText);
        RecordDeviceOf(*pDevice);
        return;
    }
    pDevice->Touch();
    pElement->SetProperty(cPropertyID, sText);
    RecordElementOf(pDevice, pElement->iObjectType, pElement->iInstanceNumber);
}

TreeItem CBACnetEngine::ShowDevice(CBACnetDevice* pDevice) {
    if (pDevice == nullptr) {
        return nullptr;
    }
    RecordDeviceOf(*pDevice);
    return TreeObserver().AddDevice(pDevice->iDeviceID, pDevice->iNetwork, pDevice->iNetworkType,
                                    pDevice->cIPAddress, pDevice->cMACAddress, pDevice->cSADR,
                                    pDevice->cSADRLength);
}

TreeItem CBACnetEngine::ShowElement(CBACnetDevice* pDevice, int32_t iObjectType,
                                    int32_t iInstance) {
    if (pDevice == nullptr) {
        return nullptr;
    }
    // A record of the monitor table's list gets no objects from here: the
    // table watches only the points it was given. The device list's record of
    // the same device takes them, and the tree shows them there.
    CBACnetDevice* pShown = IsListedDevice(pDevice) ? pDevice : RecordDeviceOf(*pDevice);
    RecordElementOf(pShown, iObjectType, iInstance);
    return TreeObserver().AddElement(pShown, iObjectType, iInstance);
}

void CBACnetEngine::ShowProperty(CBACnetDevice* pDevice, CBACnetElement* pElement,
                                 uint8_t cPropertyID, const std::string& sText) {
    // A points-list row on the device object keeps the value on its own record;
    // the device gets it as from any device-object read.
    if (pElement != nullptr && pElement->iObjectType == kObjectTypeDevice) {
        pElement->SetProperty(cPropertyID, sText);
        pElement = nullptr;
    }
    if (!IsListedDevice(pDevice)) {
        // A monitor-table point keeps the value for its cell. What the tree shows
        // is held by the device list's record of the same device and object, so
        // that the tree's commands find it with this value.
        if (pElement != nullptr) {
            pElement->SetProperty(cPropertyID, sText);
        } else {
            pDevice->SetProperty(cPropertyID, sText);
        }
        pDevice = RecordDeviceOf(*pDevice);
        if (pDevice == nullptr) {
            return;
        }
        if (pElement != nullptr) {
            pElement = CBACnetDeviceList::RecordElement(pDevice, pElement->iObjectType,
                                                        pElement->iInstanceNumber);
            if (pElement == nullptr) {
                return;  // an object the tree does not show
            }
        }
    }
    RecordProperty(pDevice, pElement, cPropertyID, sText);
    TreeObserver().AddProperty(pDevice, pElement, cPropertyID, sText);
}

void CBACnetEngine::SleepMs(int iMilliseconds) {
    if (iMilliseconds <= 0) {
        std::this_thread::yield();
        return;
    }
    if (!m_bPumpPauses) {
        std::this_thread::sleep_for(std::chrono::milliseconds(iMilliseconds));
        return;
    }
    // Slices short enough that the window never looks stuck.
    constexpr auto kSlice = std::chrono::milliseconds(5);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(iMilliseconds);
    for (;;) {
        UIPump().YieldToUI();
        const auto now = std::chrono::steady_clock::now();
        if (IsHalted() || now >= end) {
            return;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(end - now, kSlice));
    }
}

void CBACnetEngine::WaitForInput(int iMilliseconds) {
    if (iMilliseconds > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(iMilliseconds));
    }
}

int64_t CBACnetEngine::ReadClockNs() const {
    return SteadyClockNs();
}
