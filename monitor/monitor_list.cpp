/*
 * Keeps the monitor table's model: each added point goes into the own device list and, when its
 * identity key is new, into a row of text cells as wide as the headers. Headers and m_PropertyIDs
 * change together, so the property at index k sits in column kMonitorFixedColumns + k, which
 * UpdateCell relies on. Rows are stored bottom first and read through RowAt, so display index 0 is
 * the last row appended. Row and column changes end in RefreshView, which runs the window's
 * callback when one is set.
 */
#include "monitor/monitor_list.h"

#include <algorithm>
#include <cstdlib>

#include "bacnet/enum_texts.h"
#include "core/logging.h"
#include "core/strings.h"

namespace {
constexpr unsigned kTextIP = 103;
constexpr unsigned kTextEthernet = 104;
constexpr unsigned kTextMSTP = 105;
constexpr unsigned kTextNetwork = 106;
constexpr unsigned kTextDevice = 107;
constexpr unsigned kTextObjectType = 109;
constexpr unsigned kTextObjectID = 110;
constexpr unsigned kTextNoData = 348;
constexpr uint8_t kPropertyReliability = 103;

// CellText returns this by reference for cells outside the table; being at namespace scope, it
// stays valid after the call returns.
const std::string kEmpty;
}  // namespace

// The point list gets the engine's tables before ResetColumns, which clears the point list and
// builds the six starting columns.
CMonitorList::CMonitorList(CInvokeTable* pInvokeTable, CRecordGraveyard* pGraveyard) {
    m_PointList.SetInvokeTable(pInvokeTable);
    m_PointList.SetGraveyard(pGraveyard);
    ResetColumns();
}

// Example: device 1234, object type 0 and instance 5 give the network text, "1234", "0" and "5"
// joined by tabs; the type goes in as its number, so unnamed types sharing one text still get
// distinct keys.
std::string CMonitorList::RowKey(const std::string& sNetwork, const std::string& sDevice,
                                 int32_t iObjectType, const std::string& sInstance) {
    // The texts hold no tab: names from the string table and decimal numbers.
    return sNetwork + '\t' + sDevice + '\t' + std::to_string(iObjectType) + '\t' + sInstance;
}

void CMonitorList::RefreshView() {
    if (m_fnRefresh) {
        m_fnRefresh();
    }
}

void CMonitorList::InsertColumn(const std::string& sHeader) {
    m_vHeaders.push_back(sHeader);
}

void CMonitorList::ResetColumns() {
    m_PointList.Clear();
    m_vRows.clear();
    m_Keys.clear();
    m_PropertyIDs.clear();
    m_vHeaders.clear();
    for (unsigned id : {kTextNetwork, kTextDevice, kTextObjectType, kTextObjectID}) {
        InsertColumn(LoadResString(id));
    }
    for (uint8_t cID : {kPropertyReliability, kPropertyPresentValue}) {
        m_PropertyIDs.push_back(cID);
        InsertColumn(GetPropertyName(cID));
    }
    RefreshView();
}

void CMonitorList::AddPropertyColumn(uint8_t cPropertyID) {
    const std::string sName = GetPropertyName(cPropertyID);
    // Duplicates are found by header text, not by identifier, so of two IDs with the same name
    // only the first gets a column.
    if (std::find(m_vHeaders.begin(), m_vHeaders.end(), sName) != m_vHeaders.end()) {
        return;
    }
    m_PropertyIDs.push_back(cPropertyID);
    InsertColumn(sName);
    const std::string sNoData = LoadResString(kTextNoData);
    // Existing rows grow to the new header count with No-Data cells; AddPoint pads new rows the
    // same way.
    for (Row& row : m_vRows) {
        row.vCells.resize(m_vHeaders.size(), sNoData);
    }
    RefreshView();
}

void CMonitorList::RemovePropertyColumn(uint8_t cPropertyID) {
    auto id = std::find(m_PropertyIDs.begin(), m_PropertyIDs.end(), cPropertyID);
    if (id != m_PropertyIDs.end()) {
        m_PropertyIDs.erase(id);
    }
    // The column is found by its header text, apart from the identifier search above, and its
    // index is then erased from every row long enough to have it.
    auto header = std::find(m_vHeaders.begin(), m_vHeaders.end(), GetPropertyName(cPropertyID));
    if (header != m_vHeaders.end()) {
        const auto iColumn = header - m_vHeaders.begin();
        m_vHeaders.erase(header);
        for (Row& row : m_vRows) {
            if (static_cast<size_t>(iColumn) < row.vCells.size()) {
                row.vCells.erase(row.vCells.begin() + iColumn);
            }
        }
    }
    RefreshView();
}

void CMonitorList::ApplySelectedProperties(const std::vector<uint8_t>& vSelected) {
    auto selected = [&](uint8_t cID) {
        return std::find(vSelected.begin(), vSelected.end(), cID) != vSelected.end();
    };
    for (uint8_t cID : vSelected) {
        if (std::find(m_PropertyIDs.begin(), m_PropertyIDs.end(), cID) == m_PropertyIDs.end()) {
            AddPropertyColumn(cID);
        }
    }
    // The search restarts after each removal because RemovePropertyColumn erases from
    // m_PropertyIDs and so invalidates the iterator; the loop ends once every remaining ID is
    // selected.
    for (;;) {
        auto unselected = std::find_if_not(m_PropertyIDs.begin(), m_PropertyIDs.end(), selected);
        if (unselected == m_PropertyIDs.end()) {
            break;
        }
        RemovePropertyColumn(*unselected);
    }
}

bool CMonitorList::AddPoint(int32_t iDeviceID, uint16_t iNetwork, NetworkType iNetworkType,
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
    // The row starts with the four fixed texts only; the object type's number is kept beside them
    // for the key and for RemoveRow.
    Row row{{GetNetworkTypeName(pDevice->iNetworkType), std::to_string(pDevice->iDeviceID),
             GetObjectTypeName(pElement->iObjectType), std::to_string(pElement->iInstanceNumber)},
            pElement->iObjectType};
    const std::vector<std::string>& c = row.vCells;
    // insert gives false for a key already in the set, so a point added twice keeps its one row
    // and its cells.
    if (!m_Keys.insert(RowKey(c[0], c[1], row.iObjectType, c[3])).second) {
        return true;  // already shown
    }
    row.vCells.resize(m_vHeaders.size(), LoadResString(kTextNoData));
    m_vRows.push_back(std::move(row));
    RefreshView();
    return true;
}

int CMonitorList::FindRow(const CBACnetDevice* pDevice, const CBACnetElement* pElement) const {
    if (pDevice == nullptr || pElement == nullptr) {
        return -1;
    }
    const std::string sNetwork = GetNetworkTypeName(pDevice->iNetworkType);
    const std::string sDevice = std::to_string(pDevice->iDeviceID);
    const int32_t iType = pElement->iObjectType;
    const std::string sInstance = std::to_string(pElement->iInstanceNumber);
    // The key set answers a miss without a scan; a hit still needs the linear search below for the
    // display index.
    if (m_Keys.count(RowKey(sNetwork, sDevice, iType, sInstance)) == 0) {
        return -1;
    }
    // Scans in display order, top row first, so i is the index the list control uses.
    for (size_t i = 0; i < m_vRows.size(); i++) {
        const Row& row = RowAt(i);
        const std::vector<std::string>& c = row.vCells;
        if (c[0] == sNetwork && c[1] == sDevice && row.iObjectType == iType && c[3] == sInstance) {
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
    const int iRow = FindRow(pDevice, pElement);
    if (iRow < 0) {
        return false;
    }
    auto id = std::find(m_PropertyIDs.begin(), m_PropertyIDs.end(), pProperty->cPropertyID);
    if (id == m_PropertyIDs.end()) {
        return false;
    }
    // Example: with reliability and present-value as m_PropertyIDs, present-value has index 1 and
    // lands in column 4 + 1 = 5.
    const size_t iColumn = kMonitorFixedColumns + static_cast<size_t>(id - m_PropertyIDs.begin());
    std::vector<std::string>& vCells = RowAt(static_cast<size_t>(iRow)).vCells;
    if (iColumn >= vCells.size()) {
        return false;
    }
    // The view is not refreshed here; RefreshView must be called to show the value.
    vCells[iColumn] = pProperty->sValue;
    return true;
}

bool CMonitorList::RemoveRow(int iRow) {
    if (iRow < 0 || static_cast<size_t>(iRow) >= m_vRows.size()) {
        return false;
    }
    // A copy, since erasing the row below would leave a reference dangling.
    const Row removed = RowAt(static_cast<size_t>(iRow));
    // iRow is a display index, mapped to storage as RowAt does: end() - 1 - iRow.
    m_vRows.erase(m_vRows.end() - 1 - iRow);
    const std::vector<std::string>& row = removed.vCells;
    m_Keys.erase(RowKey(row[0], row[1], removed.iObjectType, row[3]));

    // The network type is recovered by searching the row's network text for each type's resource
    // text, in the order IP, Ethernet, MS/TP.
    NetworkType iNetworkType = NetworkType::kIP;
    if (row[0].find(LoadResString(kTextIP)) != std::string::npos) {
        iNetworkType = NetworkType::kIP;
    } else if (row[0].find(LoadResString(kTextEthernet)) != std::string::npos) {
        iNetworkType = NetworkType::kEthernet;
    } else if (row[0].find(LoadResString(kTextMSTP)) != std::string::npos) {
        iNetworkType = NetworkType::kMSTP;
    } else {
        WriteDebugLog("Programing bug #781. Please contact support ");
    }
    const int32_t iDeviceID = static_cast<int32_t>(std::strtol(row[1].c_str(), nullptr, 10));
    // The row's own type number: types without a name share one text.
    const int32_t iObjectType = removed.iObjectType;
    const int32_t iInstance = static_cast<int32_t>(std::strtol(row[3].c_str(), nullptr, 10));
    // Only the first device with that type and ID that holds the element loses it; the device
    // record stays in the list.
    for (auto& device : m_PointList.vDevices) {
        if (device->iNetworkType != iNetworkType || device->iDeviceID != iDeviceID) {
            continue;
        }
        if (CBACnetElement* pElement =
                CBACnetDeviceList::FindElement(device.get(), iObjectType, iInstance)) {
            m_PointList.DeleteElement(device.get(), pElement);
            break;
        }
    }
    RefreshView();
    return true;
}

// iRow is a display index; a row or column outside the table yields the empty string rather than
// throwing.
const std::string& CMonitorList::CellText(size_t iRow, size_t iColumn) const {
    if (iRow >= m_vRows.size()) {
        return kEmpty;
    }
    const std::vector<std::string>& vCells = RowAt(iRow).vCells;
    return iColumn < vCells.size() ? vCells[iColumn] : kEmpty;
}
