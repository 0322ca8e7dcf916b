// The device tree's labels, lookups by label and the parsing of the selection.
#include <gtest/gtest.h>

#include "core/logging.h"
#include "core/options.h"
#include "testsupport/test_options.h"
#include "ui/tree_window.h"

namespace {

const uint8_t kIP[4] = {192, 168, 1, 20};
const uint8_t kMAC[6] = {0x00, 0x0C, 0x29, 0x1A, 0x2B, 0x3C};
// A station number in the first octet only; the tree shows it as 0x05.
const uint8_t kStation5[6] = {0x05, 0, 0, 0, 0, 0};

// The members are initialised in declaration order: the engine, then the window over it, then a
// reference to the window's device tree. The Add helpers record each report in the device list
// before the tree is told, as the tree shows only what the list holds.
class DeviceTreeTest : public ::testing::Test {
protected:
    void SetUp() override { ResetOptionsAllOff(); }

    // Finds the first item whose whole label matches, or null. A whole sibling row is checked
    // before any row below it, because each child row is only pushed onto the stack. So "Network
    // 1" finds the network item ahead of a device's detail line with the same text. Null children
    // are pushed, and the inner loop skips them.
    TreeItem Find(const std::string& sLabel) const {
        std::vector<TreeItem> stack{window.m_Tree.GetChildItem(nullptr)};
        while (!stack.empty()) {
            TreeItem item = stack.back();
            stack.pop_back();
            for (; item; item = window.m_Tree.GetNextSiblingItem(item)) {
                if (window.m_Tree.GetItemText(item) == sLabel) {
                    return item;
                }
                stack.push_back(window.m_Tree.GetChildItem(item));
            }
        }
        return nullptr;
    }

    // Each report as the engine makes it: recorded in the device list first,
    // then shown by the tree.
    TreeItem AddDevice(int32_t iInstance, uint16_t iNetwork, NetworkType iType, const uint8_t* pIP,
                       const uint8_t* pMAC) {
        engine.m_DeviceList.RecordDevice(iInstance, iNetwork, iType, pIP, pMAC, nullptr, 0);
        return tree.AddDevice(iInstance, iNetwork, iType);
    }
    TreeItem AddElement(CBACnetDevice* pDevice, int32_t iObjectType, int32_t iInstance) {
        CBACnetDeviceList::RecordElement(pDevice, iObjectType, iInstance);
        return tree.AddElement(pDevice, iObjectType, iInstance);
    }
    TreeItem AddProperty(CBACnetDevice* pDevice, CBACnetElement* pElement, uint8_t cPropertyID,
                         const std::string& sValue) {
        // With no element, the value belongs to the device itself.
        if (pElement == nullptr) {
            pDevice->SetProperty(cPropertyID, sValue);
        } else {
            pElement->SetProperty(cPropertyID, sValue);
        }
        return tree.AddProperty(pDevice, pElement, cPropertyID, sValue);
    }

    CBACnetEngine engine;
    CTreeEngineWindow window{engine};
    CDeviceTree& tree = window.m_DeviceTree;
};

// A key matches only from the label's start and only up to a boundary. "Network 1" does not match
// "Network 10", and "Network" matches "Network 0" but not "Network Type: …". The same key found
// inside the text, as in "description: Device 7", never matches.
TEST(DeviceTreeLabels, KeyMatchesOnlyItsOwnItem) {
    struct Case {
        const char* label;
        const char* key;
        bool match;
    } cases[] = {
        {"Network 1", "Network 1", true},
        {"Network 10", "Network 1", false},
        {"Device 12 - AHU", "Device 12", true},
        {"Device 12 - AHU", "Device 1", false},
        {"Device 12", "Device", true},
        {"Network Type: BACnet IP", "Network", false},
        {"Network 0", "Network", true},
        {"units: degrees-Celsius", "units", true},
        {"output_units: x", "units", false},
        {"inactive_text: Off", "active_text", false},
        {"Last Updated: Mon", "Last Updated", true},
        {"FYI #313: A Network ID", "FYI #313:", true},
        {"FYI #3130: x", "FYI #313:", false},
        {"Analog-input [1]", "Analog-input [1]", true},
        {"Analog-input [12]", "Analog-input [1]", false},
        {"description: Device 7", "Device 7", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CDeviceTree::LabelHasKey(c.label, c.key), c.match) << c.label << " / " << c.key;
    }
}

// FYINoteLabel and ParseFYINoteID round-trip any id. A label that is not a note parses as -1.
TEST(DeviceTreeLabels, NoteIDsParseBack) {
    EXPECT_EQ(CDeviceTree::ParseFYINoteID(CDeviceTree::FYINoteLabel(338)), 338);
    EXPECT_EQ(CDeviceTree::ParseFYINoteID(CDeviceTree::FYINoteLabel(13)), 13);
    EXPECT_EQ(CDeviceTree::ParseFYINoteID("Device 12"), -1);
}

TEST_F(DeviceTreeTest, DevicesOfEachLinkWithTheirDetailLines) {
    ASSERT_NE(AddDevice(1234, 0, NetworkType::kIP, kIP, nullptr), nullptr);
    ASSERT_NE(AddDevice(77, 5, NetworkType::kEthernet, nullptr, kMAC), nullptr);
    ASSERT_NE(AddDevice(9, 0, NetworkType::kMSTP, nullptr, kStation5), nullptr);
    // Every report again changes nothing but the time.
    std::string sOnce = window.TreeText();
    AddDevice(1234, 0, NetworkType::kIP, kIP, nullptr);
    AddDevice(77, 5, NetworkType::kEthernet, nullptr, kMAC);
    AddDevice(9, 0, NetworkType::kMSTP, nullptr, kStation5);
    EXPECT_EQ(window.TreeText(), sOnce);
    EXPECT_EQ(sOnce,
              "BACnet IP\n"
              "  Network 0\n"
              "    FYI #313: A Network ID of zero identifies objects on the local area network.\n"
              "    Device 1234\n"
              "      Last Updated: <time>\n"
              "      Device 1234\n"
              "      Network 0\n"
              "      Network Type: BACnet IP\n"
              "      IP Address: 192.168.1.20\n"
              "BACnet Ethernet \n"
              "  Network 5\n"
              "    Device 77\n"
              "      Last Updated: <time>\n"
              "      Device 77\n"
              "      Network 5\n"
              "      Network Type: BACnet Ethernet \n"
              "      MAC Address: 00 0C 29 1A 2B 3C\n"
              "BACnet MSTP\n"
              "  Network 0\n"
              "    FYI #313: A Network ID of zero identifies objects on the local area network.\n"
              "    Device 9\n"
              "      Last Updated: <time>\n"
              "      Device 9\n"
              "      Network 0\n"
              "      Network Type: BACnet MSTP\n"
              "      MAC Address: 0x05\n");
    EXPECT_EQ(engine.m_DeviceList.vDevices.size(), 3u);
}

TEST_F(DeviceTreeTest, RefusedDevicesLeaveTheTreeAlone) {
    // Each link type needs its own kind of address: IP without an IP address, Ethernet or MS/TP
    // without a MAC, and a type made by casting 2 even with both, are all refused. They show
    // nothing and record nothing.
    EXPECT_EQ(AddDevice(1, 0, NetworkType::kIP, nullptr, kMAC), nullptr);
    EXPECT_EQ(AddDevice(1, 0, NetworkType::kEthernet, kIP, nullptr), nullptr);
    EXPECT_EQ(AddDevice(1, 0, NetworkType::kMSTP, kIP, nullptr), nullptr);
    EXPECT_EQ(AddDevice(1, 0, static_cast<NetworkType>(2), kIP, kMAC), nullptr);
    EXPECT_EQ(window.TreeText(), "");
    EXPECT_TRUE(engine.m_DeviceList.vDevices.empty());
}

// The tree shows records, it never makes them: a report of something the list
// does not hold shows nothing (an element or a value: the support box, as when
// memory ran out) and leaves the list as it was.
TEST_F(DeviceTreeTest, ReportsWithoutARecordShowNothingAndRecordNothing) {
    std::vector<std::string> boxes;
    SetMessageBoxSink([&boxes](const std::string& sText, int) {
        boxes.push_back(sText);
        return IDOK;
    });
    // The tree alone, with no record, returns null for a device and shows no box.
    EXPECT_EQ(tree.AddDevice(12, 0, NetworkType::kIP), nullptr);
    EXPECT_TRUE(engine.m_DeviceList.vDevices.empty());
    EXPECT_EQ(window.TreeText(), "");

    ASSERT_NE(AddDevice(12, 0, NetworkType::kIP, kIP, nullptr), nullptr);
    CBACnetDevice* pDevice = engine.m_DeviceList.vDevices[0].get();
    const std::string sDeviceOnly = window.TreeText();
    // An element without a record returns null and shows the box with 2076, and the device's lines
    // stay as they were.
    EXPECT_EQ(tree.AddElement(pDevice, 0, 1), nullptr);
    EXPECT_TRUE(pDevice->vElements.empty());
    EXPECT_EQ(window.TreeText(), sDeviceOnly);

    ASSERT_NE(AddElement(pDevice, 0, 1), nullptr);
    CBACnetElement* pAI = pDevice->vElements[0].get();
    const std::string sWithElement = window.TreeText();
    EXPECT_EQ(tree.AddProperty(pDevice, pAI, 85, "21.500000"), nullptr);
    EXPECT_EQ(pAI->FindProperty(85), nullptr);
    EXPECT_EQ(window.TreeText(), sWithElement);
    EXPECT_EQ(engine.m_DeviceList.vDevices.size(), 1u);
    SetMessageBoxSink(nullptr);

    // Exactly two boxes: the device case showed none, so the element's box comes first and the
    // property's second.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("2076"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[1].find("2179"), std::string::npos) << boxes[1];
}

TEST_F(DeviceTreeTest, NameElementsAndPropertiesLandOnTheirItems) {
    AddDevice(12, 0, NetworkType::kIP, kIP, nullptr);
    AddDevice(1, 0, NetworkType::kIP, kIP, nullptr);
    CBACnetDevice* pDevice = engine.m_DeviceList.FindDevice(12, 0, NetworkType::kIP);
    ASSERT_NE(pDevice, nullptr);
    // The name is added to device 12's line only; device 1 keeps its plain label.
    AddProperty(pDevice, nullptr, 77, "AHU");
    EXPECT_NE(Find("Device 12 - AHU"), nullptr);

    // Neither of these object types is kept: the list still holds one element afterwards.
    EXPECT_EQ(AddElement(pDevice, 8, 12), nullptr);
    EXPECT_EQ(AddElement(pDevice, 17, 1), nullptr);
    TreeItem ai = AddElement(pDevice, 0, 1);
    ASSERT_NE(ai, nullptr);
    CBACnetElement* pAI = CBACnetDeviceList::FindElement(pDevice, 0, 1);
    ASSERT_NE(pAI, nullptr);
    // A second value for the same property replaces the first, so 22.000000 shows. An empty value
    // still shows as "description:  ". The last two properties are stored, but neither
    // status_flags nor protocol_services_supported appears.
    AddProperty(pDevice, pAI, 85, "21.500000");
    AddProperty(pDevice, pAI, 85, "22.000000");
    AddProperty(pDevice, pAI, 28, "");
    AddProperty(pDevice, pAI, 111, "F,F,F,F");
    AddProperty(pDevice, nullptr, 97, "x");
    EXPECT_EQ(pDevice->vElements.size(), 1u);
    ASSERT_NE(pAI->FindProperty(111), nullptr);
    std::string sText = window.TreeText();
    EXPECT_NE(sText.find("      Analog-input [1]\n"
                         "        Instance Number: 1\n"
                         "        Type: Analog-input\n"
                         "        present_value: 22.000000\n"
                         "        description:  \n"),
              std::string::npos)
        << sText;
    EXPECT_EQ(sText.find("status_flags"), std::string::npos);
    EXPECT_EQ(sText.find("protocol_services_supported"), std::string::npos);
    EXPECT_EQ(sText.find("Device 1 - AHU"), std::string::npos);
}

TEST_F(DeviceTreeTest, SelectionParsesBackIntoDeviceAndElement) {
    AddDevice(1, 10, NetworkType::kIP, kIP, nullptr);
    AddDevice(12, 1, NetworkType::kIP, kIP, nullptr);
    CBACnetDevice* pDevice = engine.m_DeviceList.FindDevice(12, 1, NetworkType::kIP);
    AddProperty(pDevice, nullptr, 77, "VAV [3]");
    AddElement(pDevice, 19, 4);
    CBACnetElement* pMV = CBACnetDeviceList::FindElement(pDevice, 19, 4);
    AddProperty(pDevice, pMV, 85, "2");

    struct Case {
        const char* label;
        bool device;
        bool element;
    } cases[] = {
        {"BACnet IP", false, false},
        {"Network 1", false, false},
        {"Device 12 - VAV [3]", true, false},
        {"object_name: VAV [3]", true, false},
        {"IP Address: 192.168.1.20", true, false},
        {"Multi-state-value [4]", true, true},
        {"present_value: 2", true, true},
    };
    // Link and network lines select nothing. The device line and its detail lines give the device,
    // and an element line and its property lines give the device and the element.
    for (const Case& c : cases) {
        TreeItem item = Find(c.label);
        ASSERT_NE(item, nullptr) << c.label;
        window.m_Tree.SelectItem(item);
        EXPECT_EQ(tree.GetSelectedDevice(), c.device ? pDevice : nullptr) << c.label;
        EXPECT_EQ(tree.GetSelectedElement(), c.element ? pMV : nullptr) << c.label;
    }
    window.m_Tree.SelectItem(nullptr);
    EXPECT_EQ(tree.GetSelectedDevice(), nullptr);
}

TEST_F(DeviceTreeTest, GlobalNotesFollowTheState) {
    // With property types 0 to 49 enabled and everything else off, notes 324, 330 and 338 show and
    // 328 does not.
    LinkStatus links;
    for (int i = 0; i < 50; i++) {
        g_Options.EnabledPropertyTypes[i] = true;
    }
    tree.UpdateGlobalFYINotes(links);
    EXPECT_NE(tree.FindFYINote(nullptr, 324), nullptr);
    EXPECT_NE(tree.FindFYINote(nullptr, 330), nullptr);
    EXPECT_NE(tree.FindFYINote(nullptr, 338), nullptr);
    EXPECT_EQ(tree.FindFYINote(nullptr, 328), nullptr);

    // Type 50, the IP link, the override, an open capture and six reconnects add 328, 316 and 335
    // and remove 338. Running the update twice must not double any note.
    g_Options.EnabledPropertyTypes[50] = true;
    g_Options.bEnabledBACnetIP = true;
    g_Options.bOverRide_ReadObjectsFromIndex = true;
    links.bCaptureOpen = true;
    links.iMSTPReconnectCount = 6;
    tree.UpdateGlobalFYINotes(links);
    tree.UpdateGlobalFYINotes(links);
    EXPECT_NE(tree.FindFYINote(nullptr, 328), nullptr);
    EXPECT_NE(tree.FindFYINote(nullptr, 316), nullptr);
    EXPECT_NE(tree.FindFYINote(nullptr, 335), nullptr);
    EXPECT_EQ(tree.FindFYINote(nullptr, 338), nullptr);

    // The first device removes note 324; notes are never doubled.
    AddDevice(5, 0, NetworkType::kIP, kIP, nullptr);
    EXPECT_EQ(tree.FindFYINote(nullptr, 324), nullptr);
    std::string sText = window.TreeText();
    EXPECT_EQ(sText.find("FYI #328"), sText.rfind("FYI #328"));
    // A note id of 0 is refused.
    EXPECT_FALSE(tree.AddFYINote(nullptr, 0));
}

TEST_F(DeviceTreeTest, ExpandAllReachesEveryItem) {
    AddDevice(5, 0, NetworkType::kIP, kIP, nullptr);
    AddElement(engine.m_DeviceList.FindDevice(5, 0, NetworkType::kIP), 0, 1);
    // Starting from the first top-level item, the expansion must reach down to the element and its
    // own lines.
    tree.ExpandAllItemsInBACnetTree(window.m_Tree.GetChildItem(nullptr));
    EXPECT_TRUE(window.m_Tree.IsExpanded(Find("Analog-input [1]")));
    EXPECT_TRUE(window.m_Tree.IsExpanded(Find("Instance Number: 1")));
}

}  // namespace
