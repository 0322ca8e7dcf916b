// The monitor table's model: row identity, columns, removal, the offered properties.
#include "monitor/monitor_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../bacnet/debug_log.h"
#include "bacnet/enum_texts.h"
#include "bacnet/invoke_table.h"
#include "core/logging.h"
#include "monitor/offered_properties.h"

namespace {

const uint8_t kIP[4] = {198, 51, 100, 2};
const uint8_t kMAC[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};

std::vector<std::string> Row(const CMonitorList& table, size_t iRow) {
    std::vector<std::string> texts;
    for (size_t c = 0; c < table.ColumnCount(); c++)
        texts.push_back(table.CellText(iRow, c));
    return texts;
}

std::vector<std::string> Headers(const CMonitorList& table) {
    std::vector<std::string> texts;
    for (size_t c = 0; c < table.ColumnCount(); c++)
        texts.push_back(table.HeaderText(c));
    return texts;
}

TEST(MonitorList, NewTableHasSixColumnsAndNoRows) {
    CMonitorList table;
    EXPECT_EQ(Headers(table),
              (std::vector<std::string>{"Network", "Device", "Object Type", "Object ID",
                                        "reliability", "present_value"}));
    EXPECT_EQ(table.m_PropertyIDs, (std::vector<uint8_t>{103, 85}));
    EXPECT_EQ(table.RowCount(), 0u);
}

// Rows are told apart by their four texts; new ones go on top.
TEST(MonitorList, RowsAreIdentifiedByTheirTextsAndInsertedOnTop) {
    CMonitorList table;
    int iRefreshes = 0;
    table.SetViewRefresh([&] { iRefreshes++; });
    ASSERT_TRUE(table.AddPoint(7, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0, 0, 1));
    ASSERT_TRUE(table.AddPoint(7, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0, 2, 5));
    EXPECT_EQ(Row(table, 0), (std::vector<std::string>{"BACnet IP", "7", "Analog-value", "5",
                                                       "No-Data", "No-Data"}));
    EXPECT_EQ(table.CellText(1, 2), "Analog-input");
    EXPECT_GT(iRefreshes, 0);
    // The same point again, and the same object of a device on another network.
    EXPECT_TRUE(table.AddPoint(7, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0, 2, 5));
    EXPECT_TRUE(table.AddPoint(7, 9, NetworkType::kIP, kIP, nullptr, nullptr, 0, 2, 5));
    EXPECT_EQ(table.RowCount(), 2u);
    ASSERT_EQ(table.m_PointList.vDevices.size(), 2u);
    // Either device's values land in the shared row.
    for (auto& device : table.m_PointList.vDevices) {
        CBACnetElement* pElement = CBACnetDeviceList::FindElement(device.get(), 2, 5);
        ASSERT_NE(pElement, nullptr);
        EXPECT_EQ(table.FindRow(device.get(), pElement), 0);
        CBACnetProperty* pValue =
            pElement->SetProperty(85, "1." + std::to_string(device->iNetwork));
        EXPECT_TRUE(table.UpdateCell(device.get(), pElement, pValue));
        EXPECT_EQ(table.CellText(0, 5), pValue->sValue);
    }
    // A device the list refuses gives no row.
    EXPECT_FALSE(table.AddPoint(8, 0, NetworkType::kIP, nullptr, nullptr, nullptr, 0, 0, 1));
    EXPECT_EQ(table.RowCount(), 2u);
    // Nothing is set for a missing record or a property without a column.
    CBACnetDevice* pDevice = table.m_PointList.vDevices[0].get();
    CBACnetElement* pElement = pDevice->vElements[0].get();
    EXPECT_FALSE(table.UpdateCell(pDevice, pElement, nullptr));
    EXPECT_FALSE(table.UpdateCell(pDevice, pElement, pElement->SetProperty(77, "x")));
    EXPECT_EQ(table.CellText(1, 4), "No-Data");
}

TEST(MonitorList, SelectedPropertiesAddAndRemoveColumnsKeepingValues) {
    CMonitorList table;
    ASSERT_TRUE(table.AddPoint(7, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0, 0, 1));
    CBACnetDevice* pDevice = table.m_PointList.vDevices[0].get();
    CBACnetElement* pElement = pDevice->vElements[0].get();
    ASSERT_TRUE(table.UpdateCell(pDevice, pElement, pElement->SetProperty(85, "21.500000")));
    // 85 stays, 103 goes, 77 and 117 come; 77 twice gives one column.
    table.ApplySelectedProperties({85, 77, 117, 77});
    EXPECT_EQ(table.m_PropertyIDs, (std::vector<uint8_t>{85, 77, 117}));
    EXPECT_EQ(Headers(table),
              (std::vector<std::string>{"Network", "Device", "Object Type", "Object ID",
                                        "present_value", "object_name", "units"}));
    EXPECT_EQ(Row(table, 0), (std::vector<std::string>{"BACnet IP", "7", "Analog-input", "1",
                                                       "21.500000", "No-Data", "No-Data"}));
    table.ApplySelectedProperties({});
    EXPECT_TRUE(table.m_PropertyIDs.empty());
    EXPECT_EQ(table.ColumnCount(), kMonitorFixedColumns);
}

// Removing rows of every network type takes out their elements and the
// requests naming them; the devices stay, and no debug line is written.
TEST(MonitorList, RemovedRowsTakeTheirElementsAndRequests) {
    DebugLogCapture log;
    CInvokeTable invokes;
    CMonitorList table(&invokes);
    ASSERT_TRUE(table.AddPoint(1, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0, 0, 1));
    ASSERT_TRUE(table.AddPoint(2, 0, NetworkType::kEthernet, nullptr, kMAC, nullptr, 0, 1, 2));
    ASSERT_TRUE(table.AddPoint(3, 0, NetworkType::kMSTP, nullptr, kMAC, nullptr, 0, 2, 3));
    ASSERT_TRUE(table.AddPoint(3, 0, NetworkType::kMSTP, nullptr, kMAC, nullptr, 0, 2, 4));
    std::vector<uint8_t> vIDs;
    for (auto& device : table.m_PointList.vDevices) {
        vIDs.push_back(invokes.AllocateInvokeId(device.get(), kRequestReadProperty,
                                                device->vElements[0].get(), {}));
    }
    // Rows top to bottom: MS/TP 4, MS/TP 3, Ethernet, IP. Removing the lower
    // three the way the window does: the first selected row each time.
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(table.RemoveRow(1));
    EXPECT_FALSE(table.RemoveRow(1));
    ASSERT_EQ(table.RowCount(), 1u);
    EXPECT_EQ(table.CellText(0, 3), "4");
    ASSERT_EQ(table.m_PointList.vDevices.size(), 3u);
    EXPECT_TRUE(table.m_PointList.vDevices[0]->vElements.empty());
    EXPECT_TRUE(table.m_PointList.vDevices[1]->vElements.empty());
    ASSERT_EQ(table.m_PointList.vDevices[2]->vElements.size(), 1u);
    EXPECT_EQ(table.m_PointList.vDevices[2]->vElements[0]->iInstanceNumber, 4);
    for (uint8_t id : vIDs)
        EXPECT_FALSE(invokes.IsOutstanding(id)) << int(id);
    EXPECT_EQ(log.Text().find("Programing bug"), std::string::npos) << log.Text();
}

// Object types without a name all show as "Unknow type": each row still stands
// for its own point. Two such types of one instance make two rows, each with its
// own values, and Remove takes out exactly the row's point, not the
// analog-input of that instance.
TEST(MonitorList, RowsOfUnnamedObjectTypesStandForTheirOwnPoints) {
    CMonitorList table;
    for (int32_t iType : {0, 18, 25}) {
        ASSERT_TRUE(table.AddPoint(7, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0, iType, 3));
    }
    ASSERT_EQ(table.RowCount(), 3u);
    EXPECT_EQ(table.CellText(0, 2), "Unknow type");  // 25
    EXPECT_EQ(table.CellText(1, 2), "Unknow type");  // 18
    EXPECT_EQ(table.CellText(2, 2), "Analog-input");
    CBACnetDevice* pDevice = table.m_PointList.vDevices[0].get();
    for (int32_t iType : {18, 25}) {
        CBACnetElement* pElement = CBACnetDeviceList::FindElement(pDevice, iType, 3);
        ASSERT_NE(pElement, nullptr);
        EXPECT_TRUE(
            table.UpdateCell(pDevice, pElement, pElement->SetProperty(85, std::to_string(iType))));
    }
    EXPECT_EQ(table.CellText(0, 5), "25");
    EXPECT_EQ(table.CellText(1, 5), "18");

    ASSERT_TRUE(table.RemoveRow(1));  // type 18
    std::vector<int32_t> vLeft;
    for (const auto& element : pDevice->vElements)
        vLeft.push_back(element->iObjectType);
    EXPECT_EQ(vLeft, (std::vector<int32_t>{0, 25}));
    ASSERT_EQ(table.RowCount(), 2u);
    EXPECT_EQ(table.CellText(0, 5), "25");
    EXPECT_EQ(table.CellText(1, 2), "Analog-input");
}

TEST(MonitorList, ResetColumnsEmptiesTheTable) {
    CMonitorList table;
    ASSERT_TRUE(table.AddPoint(7, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0, 0, 1));
    table.AddPropertyColumn(77);
    table.ResetColumns();
    EXPECT_EQ(table.RowCount(), 0u);
    EXPECT_TRUE(table.m_PointList.vDevices.empty());
    EXPECT_EQ(table.m_PropertyIDs, (std::vector<uint8_t>{103, 85}));
    EXPECT_EQ(table.ColumnCount(), kMonitorFixedColumns + 2);
}

TEST(OfferedProperties, EveryRowIsNamedAfterItsIdentifier) {
    std::vector<bool> seen(256, false);
    for (size_t k = 0; k < kOfferedPropertyCount; k++) {
        const uint8_t id = OfferedPropertyID(k);
        EXPECT_EQ(OfferedPropertyName(k), GetPropertyName(id)) << k;
        EXPECT_FALSE(seen[id]) << int(id);
        seen[id] = true;
    }
    for (int id : {8, 18, 80, 95, 105, 169})
        EXPECT_FALSE(seen[id]) << id;
    EXPECT_EQ(OfferedPropertyName(0), "acked_transitions");
    EXPECT_EQ(OfferedPropertyID(kOfferedPropertyCount - 1), 165);
}

}  // namespace
