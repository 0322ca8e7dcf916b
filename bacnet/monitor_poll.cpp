// The monitor table's poll: one ReadProperty per point and column while the
// table is visible.
#include "bacnet/engine.h"
#include "bacnet/monitor_table.h"
#include "core/options.h"
#include "core/trace.h"

namespace {

// True when the device and the element are still at their positions.
bool StillListed(const CBACnetDeviceList& points, size_t d, const CBACnetDevice* pDevice, size_t e,
                 const CBACnetElement* pElement) {
    return d < points.vDevices.size() && points.vDevices[d].get() == pDevice &&
           e < pDevice->vElements.size() && pDevice->vElements[e].get() == pElement;
}

}  // namespace

// True while the table is still the visible one and the device and the
// element are still at their positions in it.
bool CBACnetEngine::StillPolled(IMonitorTable* pTable, size_t d, const CBACnetDevice* pDevice,
                                size_t e, const CBACnetElement* pElement) {
    if (IsHalted() || MonitorView().GetVisibleMonitorTable() != pTable) {
        return false;
    }
    return StillListed(pTable->PointList(), d, pDevice, e, pElement);
}

void CBACnetEngine::PollMonitorList() {
    TraceEntry("COstrelDlg::PollMonitorList()\n");
    if (IsHalted() || m_bMonitorPollRunning) {
        return;
    }
    if (!g_Options.bEnabledBACnetIP && !g_Options.bEnabledBACnetEth &&
        !g_Options.bEnabledBACnetMSTP) {
        return;
    }
    IMonitorTable* pTable = MonitorView().GetVisibleMonitorTable();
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
                bool bAnswered = SendReadProperty(pDevice, pElement, cPropertyID, false);
                // The table belongs to the monitor window: when it was hidden or
                // closed, or the point removed, during the wait, the pass ends
                // before its records are touched again.
                if (!StillPolled(pTable, d, pDevice, e, pElement)) {
                    m_bMonitorPollRunning = false;
                    return;
                }
                if (bAnswered) {
                    pTable->UpdateCell(pDevice, pElement, pElement->FindProperty(cPropertyID));
                    pTable->RefreshView();
                }
                UIPump().YieldToUI();
                if (!StillPolled(pTable, d, pDevice, e, pElement)) {
                    m_bMonitorPollRunning = false;
                    return;
                }
            }
        }
    }
    m_bMonitorPollRunning = false;
}
