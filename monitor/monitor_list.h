// The monitor table's model: its own device list of points, the property
// columns and the texts of every row. The table's window shows it through a
// virtual list. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "bacnet/monitor_table.h"

// Columns before the property columns: network, device, object type, object id.
constexpr size_t kMonitorFixedColumns = 4;

class CMonitorList : public IMonitorTable {
public:
    // pInvokeTable: the engine's, so that deleting a point frees its requests;
    // pGraveyard: the engine's, so that a point deleted while an engine
    // procedure holds it (Remove, Load during a wait) lives until it ends.
    explicit CMonitorList(CInvokeTable* pInvokeTable = nullptr,
                          CRecordGraveyard* pGraveyard = nullptr);

    CBACnetDeviceList& PointList() override { return m_PointList; }
    const std::vector<uint8_t>& PropertyIDs() const override { return m_PropertyIDs; }
    // Sets the point's cell of the property's column; false when a record is
    // missing, the point has no row or the property no column.
    bool UpdateCell(CBACnetDevice* pDevice, CBACnetElement* pElement,
                    CBACnetProperty* pProperty) override;
    // Tells the window to show the model again.
    void RefreshView() override;

    // Empties the point list and the rows; columns back to the four fixed ones
    // and reliability, present-value.
    void ResetColumns();
    // Appends a column unless one has the property's name as its header.
    void AddPropertyColumn(uint8_t cPropertyID);
    void RemovePropertyColumn(uint8_t cPropertyID);
    // Adds the columns of the selection not shown yet, then removes those not
    // selected; the remaining columns keep their places and values.
    void ApplySelectedProperties(const std::vector<uint8_t>& vSelected);

    // Adds a point (device identity and addresses, object) and, when no row
    // shows it yet, a row of "No-Data" cells at the top. True when the point is
    // in the table afterwards; false when the list refuses it.
    bool AddPoint(int32_t iDeviceID, uint16_t iNetwork, NetworkType iNetworkType,
                  const uint8_t* pIP, const uint8_t* pMAC, const uint8_t* pSADR,
                  uint8_t cSADRLength, int32_t iObjectType, int32_t iInstance);
    // The first row whose network and device texts, object type and object id
    // are those of the point, or -1. A row keeps its object type's number: types
    // without a name share one text.
    int FindRow(const CBACnetDevice* pDevice, const CBACnetElement* pElement) const;
    // Deletes the row and the first listed element it names (the network number
    // is not compared); devices stay. False when the row does not exist.
    bool RemoveRow(int iRow);

    // Saves the columns and points as a points-list file; false when nothing
    // could be written whole (the old file is then unchanged). A link at the
    // path stays and the file it names is replaced; a read-only file is not.
    bool SaveMonitorList(const std::string& sPath) const;
    // Replaces the table with the file's columns and points; false, with the
    // table unchanged, when the file cannot be read down to its points. A file
    // that cannot be parsed is reported in a box unless bQuiet.
    bool LoadMonitorList(const std::string& sPath, bool bQuiet);
    // The same for a file's contents.
    bool LoadMonitorListText(const std::string& sText, bool bQuiet);

    size_t RowCount() const { return m_vRows.size(); }
    size_t ColumnCount() const { return m_vHeaders.size(); }
    const std::string& HeaderText(size_t iColumn) const { return m_vHeaders.at(iColumn); }
    // The text of a cell; empty outside the table.
    const std::string& CellText(size_t iRow, size_t iColumn) const;

    // Called by RefreshView and after every change of rows or columns.
    void SetViewRefresh(std::function<void()> fnRefresh) { m_fnRefresh = std::move(fnRefresh); }

    CBACnetDeviceList m_PointList;
    std::vector<uint8_t> m_PropertyIDs;

private:
    struct Row {
        std::vector<std::string> vCells;
        int32_t iObjectType = 0;
    };
    static std::string RowKey(const std::string& sNetwork, const std::string& sDevice,
                              int32_t iObjectType, const std::string& sInstance);
    // Rows are kept bottom first, so a new top row is appended; m_Keys holds
    // the identity of every row, so that a new point is not searched for.
    Row& RowAt(size_t iRow) { return m_vRows[m_vRows.size() - 1 - iRow]; }
    const Row& RowAt(size_t iRow) const { return m_vRows[m_vRows.size() - 1 - iRow]; }
    void InsertColumn(const std::string& sHeader);

    std::vector<std::string> m_vHeaders;
    std::vector<Row> m_vRows;
    std::unordered_set<std::string> m_Keys;
    std::function<void()> m_fnRefresh;
};
