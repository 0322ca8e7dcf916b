// The monitor table's model as far as the engine's poll needs it: its own device
// list of points, the property columns and the cell texts. The table's window
// shows it. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bacnet/monitor_table.h"

class CMonitorList : public IMonitorTable {
public:
    // pInvokeTable: the engine's, so that deleting a point frees its requests.
    explicit CMonitorList(CInvokeTable* pInvokeTable = nullptr);

    CBACnetDeviceList& PointList() override { return m_PointList; }
    const std::vector<uint8_t>& PropertyIDs() const override { return m_PropertyIDs; }
    bool UpdateCell(CBACnetDevice* pDevice, CBACnetElement* pElement,
                    CBACnetProperty* pProperty) override;
    void RefreshView() override { m_iRefreshCount++; }

    // Adds a point (device identity and addresses, object) with a row of
    // "No-Data" cells; false when the list refuses it.
    bool AddPoint(int32_t iDeviceID, uint16_t iNetwork, int32_t iNetworkType, const uint8_t* pIP,
                  const uint8_t* pMAC, const uint8_t* pSADR, uint8_t cSADRLength,
                  int32_t iObjectType, int32_t iInstance);
    // The row of the point, or -1.
    int FindRow(const CBACnetDevice* pDevice, const CBACnetElement* pElement) const;
    // The text of a cell (row, column of m_PropertyIDs); empty outside the table.
    std::string CellText(int iRow, size_t iColumn) const;

    CBACnetDeviceList m_PointList;
    std::vector<uint8_t> m_PropertyIDs{103, 85};  // reliability, present-value
    int m_iRefreshCount = 0;

private:
    struct Row {
        CBACnetDevice* pDevice;
        CBACnetElement* pElement;
        std::vector<std::string> vCells;
    };
    std::vector<Row> m_vRows;
};
