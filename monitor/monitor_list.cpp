#include "monitor/monitor_list.h"

#include "core/strings.h"

namespace {
constexpr unsigned kTextNoData = 348;
}

CMonitorList::CMonitorList(CInvokeTable* pInvokeTable) {
    m_PointList.SetInvokeTable(pInvokeTable);
}

bool CMonitorList::AddPoint(int32_t iDeviceID, uint16_t iNetwork, int32_t iNetworkType,
                            const uint8_t* pIP, const uint8_t* pMAC, const uint8_t* pSADR,
                            uint8_t cSADRLength, int32_t iObjectType, int32_t iInstance) {
    CBACnetDevice* pDevice =
        m_PointList.AddDevice(iDeviceID, iNetwork, iNetworkType, pIP, pMAC, pSADR, cSADRLength);
    if (pDevice == nullptr) {
        return false;
    }
    CBACnetElement* pElement = CBACnetDeviceList::AddElement(pDevice, iObjectType, iInstance);
    if (pElement == nullptr) {
        return false;
    }
    if (FindRow(pDevice, pElement) < 0) {
        m_vRows.push_back(
            {pDevice, pElement,
             std::vector<std::string>(m_PropertyIDs.size(), LoadResString(kTextNoData))});
    }
    RefreshView();
    return true;
}

int CMonitorList::FindRow(const CBACnetDevice* pDevice, const CBACnetElement* pElement) const {
    for (size_t i = 0; i < m_vRows.size(); i++) {
        if (m_vRows[i].pDevice == pDevice && m_vRows[i].pElement == pElement) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool CMonitorList::UpdateCell(CBACnetDevice* pDevice, CBACnetElement* pElement,
                              CBACnetProperty* pProperty) {
    if (pDevice == nullptr || pElement == nullptr || pProperty == nullptr) {
        return false;
    }
    int iRow = FindRow(pDevice, pElement);
    if (iRow < 0) {
        return false;
    }
    for (size_t c = 0; c < m_PropertyIDs.size(); c++) {
        if (m_PropertyIDs[c] == pProperty->cPropertyID) {
            m_vRows[static_cast<size_t>(iRow)].vCells.resize(m_PropertyIDs.size());
            m_vRows[static_cast<size_t>(iRow)].vCells[c] = pProperty->sValue;
            return true;
        }
    }
    return false;
}

std::string CMonitorList::CellText(int iRow, size_t iColumn) const {
    if (iRow < 0 || static_cast<size_t>(iRow) >= m_vRows.size() ||
        iColumn >= m_vRows[static_cast<size_t>(iRow)].vCells.size()) {
        return "";
    }
    return m_vRows[static_cast<size_t>(iRow)].vCells[iColumn];
}
