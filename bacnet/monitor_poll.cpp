// The monitor table's poll: one ReadProperty per point and column while the
// table is visible.
#include "bacnet/engine.h"
#include "bacnet/monitor_table.h"
#include "core/options.h"

void CBACnetEngine::PollMonitorList() {
    if (IsHalted() || m_bMonitorPollRunning || m_pWindow == nullptr) {
        return;
    }
    if (!g_Options.bEnabledBACnetIP && !g_Options.bEnabledBACnetEth &&
        !g_Options.bEnabledBACnetMSTP) {
        return;
    }
    IMonitorTable* pTable = m_pWindow->GetVisibleMonitorTable();
    if (pTable == nullptr) {
        return;
    }
    CBusyScope busy(*this);
    m_bMonitorPollRunning = true;
    // Positions, not iterators: the lists are looked at again after every wait,
    // and the table (or its visibility) may have changed in between.
    CBACnetDeviceList& points = pTable->PointList();
    for (size_t d = 0; d < points.vDevices.size() && !IsHalted(); d++) {
        CBACnetDevice* pDevice = points.vDevices[d].get();
        for (size_t e = 0; e < pDevice->vElements.size() && !IsHalted(); e++) {
            CBACnetElement* pElement = pDevice->vElements[e].get();
            for (size_t c = 0; c < pTable->PropertyIDs().size() && !IsHalted(); c++) {
                uint8_t cPropertyID = pTable->PropertyIDs()[c];
                if (SendReadProperty(pDevice, pElement, cPropertyID, false)) {
                    pTable->UpdateCell(pDevice, pElement, pElement->FindProperty(cPropertyID));
                    pTable->RefreshView();
                }
                m_pWindow->YieldToUI();
            }
        }
    }
    m_bMonitorPollRunning = false;
}
