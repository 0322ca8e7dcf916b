/*
 * Tests the device list and its parts. Devices are identified by instance, network and network
 * type; the addresses given must suit the type, a known device keeps its first address, and a SADR
 * is copied only within its limit. Elements are found by type and instance, and setting a property
 * updates the same entry and, for some ids, the present value or name. Clear also releases the
 * invoke ids of the list's own devices, and the invoke table's ids wrap and overwrite.
 */
#include "bacnet/device_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "bacnet/invoke_table.h"

namespace {

const uint8_t kIP[4] = {198, 51, 100, 7};
const uint8_t kOtherIP[4] = {198, 51, 100, 8};
const uint8_t kMAC[6] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};

// A second AddDevice with the same identity returns the same device and keeps the first IP (.7,
// not .8), but refreshes tLastUpdate, which was set to 0 before.
TEST(DeviceList, KnownDeviceKeepsItsAddressesAndIsTouched) {
    CBACnetDeviceList list;
    CBACnetDevice* first = list.AddDevice(1234, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0);
    ASSERT_NE(first, nullptr);
    first->tLastUpdate = 0;
    CBACnetDevice* again = list.AddDevice(1234, 0, NetworkType::kIP, kOtherIP, nullptr, nullptr, 0);
    EXPECT_EQ(again, first);
    EXPECT_EQ(list.vDevices.size(), 1u);
    EXPECT_EQ(first->cIPAddress[3], 7);
    EXPECT_NE(first->tLastUpdate, 0);
}

// Instance 5 three times: a different type or network gives a separate device.
TEST(DeviceList, IdentityIsInstanceNetworkAndNetworkType) {
    CBACnetDeviceList list;
    CBACnetDevice* ip = list.AddDevice(5, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0);
    CBACnetDevice* mstp = list.AddDevice(5, 0, NetworkType::kMSTP, nullptr, kMAC, nullptr, 0);
    CBACnetDevice* routed = list.AddDevice(5, 5, NetworkType::kIP, kIP, nullptr, nullptr, 0);
    ASSERT_TRUE(ip && mstp && routed);
    EXPECT_NE(ip, mstp);
    EXPECT_NE(ip, routed);
    EXPECT_EQ(list.vDevices.size(), 3u);
    EXPECT_EQ(list.FindDevice(5, 5, NetworkType::kIP), routed);
    EXPECT_EQ(list.FindDevice(5, 5, NetworkType::kMSTP), nullptr);
}

// A type given only the wrong address kind gives nullptr and adds nothing. MS/TP keeps only the
// first MAC octet and no IP, and a new device starts with service flags 12, 14 and 15 set and 13
// clear.
TEST(DeviceList, AddressesByNetworkType) {
    CBACnetDeviceList list;
    EXPECT_EQ(list.AddDevice(1, 0, NetworkType::kIP, nullptr, kMAC, nullptr, 0), nullptr);
    EXPECT_EQ(list.AddDevice(1, 0, NetworkType::kEthernet, kIP, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(list.AddDevice(1, 0, NetworkType::kMSTP, kIP, nullptr, nullptr, 0), nullptr);
    EXPECT_TRUE(list.vDevices.empty());

    CBACnetDevice* eth = list.AddDevice(2, 0, NetworkType::kEthernet, nullptr, kMAC, nullptr, 0);
    ASSERT_NE(eth, nullptr);
    EXPECT_EQ(0, memcmp(eth->cMACAddress, kMAC, 6));
    CBACnetDevice* mstp = list.AddDevice(3, 0, NetworkType::kMSTP, kIP, kMAC, nullptr, 0);
    ASSERT_NE(mstp, nullptr);
    const uint8_t onlyFirst[6] = {0x10, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(mstp->cMACAddress, onlyFirst, 6));
    EXPECT_EQ(mstp->cIPAddress[0], 0);
    EXPECT_EQ(mstp->bServicesSupported[12], 1);
    EXPECT_EQ(mstp->bServicesSupported[14], 1);
    EXPECT_EQ(mstp->bServicesSupported[15], 1);
    EXPECT_EQ(mstp->bServicesSupported[13], 0);
}

// Lengths 1 to 10 are copied; 0, 11 or a null SADR leave the length 0, and every octet past the
// kept ones is 0.
TEST(DeviceList, SADRIsKeptOnlyWhenCopied) {
    const uint8_t sadr[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    struct Case {
        uint8_t length;
        const uint8_t* octets;
        uint8_t kept;
    } cases[] = {{0, sadr, 0}, {1, sadr, 1}, {10, sadr, 10}, {11, sadr, 0}, {3, nullptr, 0}};
    for (const Case& c : cases) {
        CBACnetDeviceList list;
        CBACnetDevice* device =
            list.AddDevice(9, 5, NetworkType::kIP, kIP, nullptr, c.octets, c.length);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->cSADRLength, c.kept) << int(c.length);
        for (int i = 0; i < kMaxSADRLength; i++) {
            EXPECT_EQ(device->cSADR[i], i < c.kept ? sadr[i] : 0) << int(c.length) << " " << i;
        }
    }
}

// Adding an existing type and instance returns that element instead of a second one; a null device
// gives nullptr for both find and add.
TEST(DeviceList, ElementsAreFoundByTypeAndInstance) {
    CBACnetDeviceList list;
    CBACnetDevice* device = list.AddDevice(1, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0);
    CBACnetElement* ai = CBACnetDeviceList::AddElement(device, 0, 1);
    CBACnetElement* bi = CBACnetDeviceList::AddElement(device, 3, 1);
    ASSERT_TRUE(ai && bi);
    EXPECT_NE(ai, bi);
    EXPECT_EQ(CBACnetDeviceList::AddElement(device, 0, 1), ai);
    EXPECT_EQ(device->vElements.size(), 2u);
    EXPECT_EQ(CBACnetDeviceList::FindElement(device, 3, 1), bi);
    EXPECT_EQ(CBACnetDeviceList::FindElement(device, 3, 2), nullptr);
    EXPECT_EQ(CBACnetDeviceList::FindElement(nullptr, 0, 1), nullptr);
    EXPECT_EQ(CBACnetDeviceList::AddElement(nullptr, 0, 1), nullptr);
}

// Setting property 85 stores the text and sets fPresentValue from its leading number, overwriting
// the 99: "  -3.25xyz" gives -3.25, "1e999" gives infinity, and "active" or "" give 0.
TEST(DeviceModel, PresentValueAndNameFollowTheStoredTexts) {
    struct Case {
        const char* text;
        float value;
    } cases[] = {{"21.500000", 21.5f},
                 {"  -3.25xyz", -3.25f},
                 {"active", 0.0f},
                 {"1e999", INFINITY},
                 {"", 0.0f}};
    for (const Case& c : cases) {
        CBACnetElement element;
        element.fPresentValue = 99;
        ASSERT_NE(element.SetProperty(85, c.text), nullptr);
        EXPECT_EQ(element.fPresentValue, c.value) << c.text;
    }

    // Setting property 77 twice updates one entry, refreshes its time and sets the element's name
    // to the latest text.
    CBACnetElement element;
    CBACnetProperty* first = element.SetProperty(77, "Zone 1");
    first->tLastUpdate = 0;
    CBACnetProperty* second = element.SetProperty(77, "Zone 2");
    EXPECT_EQ(first, second);
    EXPECT_EQ(element.vProperties.size(), 1u);
    EXPECT_EQ(second->sValue, "Zone 2");
    EXPECT_NE(second->tLastUpdate, 0);
    EXPECT_EQ(element.sObjectName, "Zone 2");
    EXPECT_EQ(element.FindProperty(77), second);
    EXPECT_EQ(element.FindProperty(85), nullptr);

    // On a device, property 77 sets sDeviceName, and two different ids make two entries.
    CBACnetDevice device;
    device.SetProperty(77, "AHU");
    device.SetProperty(85, "12.0");
    EXPECT_EQ(device.sDeviceName, "AHU");
    EXPECT_EQ(device.vProperties.size(), 2u);
}

// The first Clear runs on an empty list. After the second, the request of the list's device is no
// longer outstanding and its element pointer is cleared, while the request of the device outside
// the list stays outstanding.
TEST(DeviceList, ClearDeletesEverythingAndReleasesItsRequests) {
    CInvokeTable table;
    CBACnetDeviceList list;
    list.SetInvokeTable(&table);
    list.Clear();
    CBACnetDevice* device = list.AddDevice(1, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0);
    CBACnetElement* element = CBACnetDeviceList::AddElement(device, 0, 1);
    element->SetProperty(85, "1.0");
    CBACnetDevice other;
    uint8_t mine = table.AllocateInvokeId(device, kRequestReadPropertyMultiple, element, {});
    uint8_t theirs = table.AllocateInvokeId(&other, kRequestReadProperty, nullptr, {});
    list.Clear();
    EXPECT_TRUE(list.vDevices.empty());
    EXPECT_FALSE(table.IsOutstanding(mine));
    EXPECT_EQ(table.pElement[mine], nullptr);
    EXPECT_TRUE(table.IsOutstanding(theirs));
}

// A null device or kRequestFree gets id 0 without leaving it outstanding, so the loop again starts
// at 0 and takes ids 0 to 254.
TEST(InvokeTable, IdsWrapAfter255AndOverwrite) {
    CInvokeTable table;
    CBACnetDevice a, b;
    EXPECT_EQ(table.AllocateInvokeId(nullptr, kRequestReadProperty, nullptr, {}), 0);
    EXPECT_EQ(table.AllocateInvokeId(&a, kRequestFree, nullptr, {}), 0);
    EXPECT_FALSE(table.IsOutstanding(0));
    for (int i = 0; i < 255; i++) {
        EXPECT_EQ(table.AllocateInvokeId(&a, kRequestReadProperty, nullptr, {}), i);
    }
    // The 256th request takes id 0 again, whether or not it was answered.
    EXPECT_EQ(table.AllocateInvokeId(&b, kRequestWriteProperty, nullptr, {}), 0);
    // The overwrite replaces both the slot's device and its request kind.
    EXPECT_EQ(table.pDevice[0], &b);
    EXPECT_EQ(table.iRequestKind[0], kRequestWriteProperty);
    EXPECT_FALSE(table.IsOutstanding(255));
    table.ReleaseInvokeId(255);  // names no slot
    table.ReleaseInvokeId(0);
    EXPECT_FALSE(table.IsOutstanding(0));
    EXPECT_EQ(table.pDevice[0], nullptr);
}

}  // namespace
