/*
 * Checks the request builders of CaptureEngine: Who-Is, ReadProperty, ReadPropertyMultiple,
 * reading all properties, reading one object-list entry and writing a present value. CaptureEngine
 * records each frame in sent and its target in sentTo, and lists the invoke ids waited on in
 * waitedFor. It can also be told that sends fail (bSendSucceeds) or that answers do not arrive
 * (bAnswered). The fixture registers three devices with id 1234, puts three objects on the local
 * one, fixes the next invoke id at 7 and captures message boxes. The tests compare exact octets,
 * invoke table entries, refusals, failure logging and the trace lines the builders write.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bacnet/enum_texts.h"
#include "bacnet/request_encoding.h"
#include "capture_engine.h"
#include "debug_log.h"
#include "tests/trace_capture.h"

namespace {

using Octets = std::vector<uint8_t>;

// IP address shared by the local and the routed kIP device.
const uint8_t kIP[4] = {198, 51, 100, 2};

class Requests : public ::testing::Test {
protected:
    void SetUp() override {
        // Device 1234 on network 0 (local), then on network 5 with a one-octet SADR, then on
        // network 5 over kMSTP with no SADR. The last one is addressed through EncodeDADR.
        local = engine.m_DeviceList.AddDevice(1234, 0, NetworkType::kIP, kIP, nullptr, nullptr, 0);
        const uint8_t sadr[1] = {0x21};
        routed = engine.m_DeviceList.AddDevice(1234, 5, NetworkType::kIP, kIP, nullptr, sadr, 1);
        // Only the first octet is set; the other five are zero.
        const uint8_t station[6] = {0x11};
        routedNoSADR = engine.m_DeviceList.AddDevice(1234, 5, NetworkType::kMSTP, nullptr, station,
                                                     nullptr, 0);
        // Object types 2, 4 and 19 with instances 1, 3 and 2. Their writes encode a real, an
        // enumerated value and an unsigned value respectively.
        analogValue = CBACnetDeviceList::AddElement(local, 2, 1);
        binaryOutput = CBACnetDeviceList::AddElement(local, 4, 3);
        multiStateValue = CBACnetDeviceList::AddElement(local, 19, 2);
        // Every expected frame carries invoke id 7 as its fifth octet in the local case, and
        // refusals are detected by the counter staying at 7.
        engine.m_InvokeTable.cNextInvokeID = 7;
        // Records each box text and answers IDOK, so a box neither blocks the test nor goes
        // unseen.
        SetMessageBoxSink([this](const std::string& text, int) {
            boxes.push_back(text);
            return IDOK;
        });
    }
    // Removes the sink, whose lambda captures this fixture and would outlive it otherwise.
    void TearDown() override { SetMessageBoxSink(nullptr); }

    CaptureEngine engine;
    CBACnetDevice* local = nullptr;
    CBACnetDevice* routed = nullptr;
    CBACnetDevice* routedNoSADR = nullptr;
    CBACnetElement* analogValue = nullptr;
    CBACnetElement* binaryOutput = nullptr;
    CBACnetElement* multiStateValue = nullptr;
    std::vector<std::string> boxes;
};

// Service part of a read of property 77 of the device object itself. It ends with 0x4D = 77, and
// 0x04D2 = 1234 is the device id inside the object identifier.
const Octets kReadNameService = {0x0C, 0x0C, 0x02, 0x00, 0x04, 0xD2, 0x19, 0x4D};

// head is taken by value, so a braced literal can be extended in place and returned.
Octets Join(Octets head, const Octets& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST_F(Requests, OctetsOfEachRequest) {
    const std::string presentValue = GetPropertyName(85);
    // Local frames start 0x01 0x04. Routed frames start 0x01 0x24, then network 5 as 0x00 0x05,
    // then the destination address with its length, then 0xFF. The device without SADR gets the
    // five octets EncodeDADR makes from 1234. An object-list index above 255 takes two octets (300
    // is 0x01 0x2C), and a write ends with 0x49 and the priority given.
    struct Case {
        const char* name;
        std::function<bool()> build;
        Octets octets;
    } cases[] = {
        {"read property, local", [&] { return engine.SendReadProperty(local, nullptr, 77, false); },
         Join({0x01, 0x04, 0x00, 0x05, 0x07}, kReadNameService)},
        {"read property, routed with SADR",
         [&] { return engine.SendReadProperty(routed, nullptr, 77, false); },
         Join({0x01, 0x24, 0x00, 0x05, 0x01, 0x21, 0xFF, 0x00, 0x05, 0x07}, kReadNameService)},
        {"read property, routed without SADR",
         [&] { return engine.SendReadProperty(routedNoSADR, nullptr, 77, false); },
         Join({0x01, 0x24, 0x00, 0x05, 0x04, 0x00, 0x00, 0x04, 0xD2, 0xFF, 0x00, 0x05, 0x07},
              kReadNameService)},
        {"read property of an element",
         [&] { return engine.SendReadProperty(local, analogValue, 85, false); },
         {0x01, 0x04, 0x00, 0x05, 0x07, 0x0C, 0x0C, 0x00, 0x80, 0x00, 0x01, 0x19, 0x55}},
        {"read property 170",
         [&] { return engine.SendReadProperty(local, nullptr, 170, false); },
         {0x01, 0x04, 0x00, 0x05, 0x07, 0x0C, 0x0C, 0x02, 0x00, 0x04, 0xD2, 0x19, 0xAA}},
        {"read property multiple, one property",
         [&] { return engine.SendReadProperty(local, nullptr, 77, true); },
         {0x01, 0x04, 0x00, 0x05, 0x07, 0x0E, 0x0C, 0x02, 0x00, 0x04, 0xD2, 0x1E, 0x09, 0x4D,
          0x1F}},
        {"read property multiple, all properties",
         [&] { return engine.SendReadAllProperties(routed, analogValue); },
         {0x01, 0x24, 0x00, 0x05, 0x01, 0x21, 0xFF, 0x00, 0x05, 0x07,
          0x0E, 0x0C, 0x00, 0x80, 0x00, 0x01, 0x1E, 0x09, 0x08, 0x1F}},
        {"object list entry 0",
         [&] { return engine.GetDevicesObjects(local, 0); },
         {0x01, 0x04, 0x00, 0x05, 0x07, 0x0C, 0x0C, 0x02, 0x00, 0x04, 0xD2, 0x19, 0x4C, 0x29,
          0x00}},
        {"object list entry 3",
         [&] { return engine.GetDevicesObjects(local, 3); },
         {0x01, 0x04, 0x00, 0x05, 0x07, 0x0C, 0x0C, 0x02, 0x00, 0x04, 0xD2, 0x19, 0x4C, 0x29,
          0x03}},
        {"object list entry 255",
         [&] { return engine.GetDevicesObjects(local, 255); },
         {0x01, 0x04, 0x00, 0x05, 0x07, 0x0C, 0x0C, 0x02, 0x00, 0x04, 0xD2, 0x19, 0x4C, 0x29,
          0xFF}},
        {"object list entry 300",
         [&] { return engine.GetDevicesObjects(local, 300); },
         {0x01, 0x04, 0x00, 0x05, 0x07, 0x0C, 0x0C, 0x02, 0x00, 0x04, 0xD2, 0x19, 0x4C, 0x2A, 0x01,
          0x2C}},
        {"write real",
         [&] { return engine.SetElementAttribute(local, analogValue, presentValue, 21.5f, 8); },
         {0x01, 0x04, 0x00, 0x05, 0x07, 0x0F, 0x0C, 0x00, 0x80, 0x00, 0x01,
          0x19, 0x55, 0x3E, 0x44, 0x41, 0xAC, 0x00, 0x00, 0x3F, 0x49, 0x08}},
        {"write binary 1.0",
         [&] { return engine.SetElementAttribute(local, binaryOutput, presentValue, 1.0f, 16); },
         {0x01, 0x04, 0x00, 0x05, 0x07, 0x0F, 0x0C, 0x01, 0x00, 0x00, 0x03, 0x19, 0x55, 0x3E, 0x91,
          0x01, 0x3F, 0x49, 0x10}},
        {"write binary 2.0",
         [&] { return engine.SetElementAttribute(local, binaryOutput, presentValue, 2.0f, 1); },
         {0x01, 0x04, 0x00, 0x05, 0x07, 0x0F, 0x0C, 0x01, 0x00, 0x00, 0x03, 0x19, 0x55, 0x3E, 0x91,
          0x00, 0x3F, 0x49, 0x01}},
        {"write binary 0.5",
         [&] { return engine.SetElementAttribute(local, binaryOutput, presentValue, 0.5f, 1); },
         {0x01, 0x04, 0x00, 0x05, 0x07, 0x0F, 0x0C, 0x01, 0x00, 0x00, 0x03, 0x19, 0x55, 0x3E, 0x91,
          0x00, 0x3F, 0x49, 0x01}},
        {"write multi-state 3.7",
         [&] { return engine.SetElementAttribute(local, multiStateValue, presentValue, 3.7f, 8); },
         {0x01, 0x04, 0x00, 0x05, 0x07, 0x0F, 0x0C, 0x04, 0xC0, 0x00, 0x02, 0x19, 0x55, 0x3E, 0x21,
          0x03, 0x3F, 0x49, 0x08}},
        {"write multi-state 300",
         [&] { return engine.SetElementAttribute(local, multiStateValue, presentValue, 300, 8); },
         {0x01, 0x04, 0x00, 0x05, 0x07, 0x0F, 0x0C, 0x04, 0xC0, 0x00, 0x02, 0x19, 0x55, 0x3E, 0x21,
          0x2C, 0x3F, 0x49, 0x08}},
        {"write multi-state far outside 32 bits",
         [&] {
             // 1.0 on the binary object encodes as 1, while 2.0 and 0.5 give 0. On the multi-state
             // object 3.7 becomes 3, 300 keeps only its low octet 0x2C, and a value far below the
             // 32-bit range gives 0.
             return engine.SetElementAttribute(local, multiStateValue, presentValue, -1e20f, 8);
         },
         {0x01, 0x04, 0x00, 0x05, 0x07, 0x0F, 0x0C, 0x04, 0xC0, 0x00, 0x02, 0x19, 0x55, 0x3E, 0x21,
          0x00, 0x3F, 0x49, 0x08}},
    };
    for (const Case& c : cases) {
        engine.sent.clear();
        // Reset so each frame carries invoke id 7, whatever the previous case took.
        engine.m_InvokeTable.cNextInvokeID = 7;
        EXPECT_TRUE(c.build()) << c.name;
        ASSERT_EQ(engine.sent.size(), 1u) << c.name;
        EXPECT_EQ(engine.sent[0], c.octets) << c.name;
        // Every request here targets a device, unlike Who-Is.
        EXPECT_NE(engine.sentTo[0], nullptr) << c.name;
    }
}

// Who-Is takes no invoke id and goes out with a null target. A failed send is only logged.
TEST_F(Requests, WhoIsIsTheFixedGlobalFrame) {
    engine.SendWhoIs();
    ASSERT_EQ(engine.sent.size(), 1u);
    EXPECT_EQ(engine.sent[0], (Octets{0x01, 0x20, 0xFF, 0xFF, 0x00, 0xFF, 0x10, 0x08}));
    EXPECT_EQ(engine.sentTo[0], nullptr);
    EXPECT_EQ(engine.m_InvokeTable.cNextInvokeID, 7);

    DebugLogCapture log;
    engine.bSendSucceeds = false;
    engine.SendWhoIs();
    EXPECT_TRUE(log.Contains("ERR. #027 - Can not broadcast WhoIs message"));
}

// The five requests take ids 7 to 11 in call order, and each fills the table slots at its own id.
TEST_F(Requests, InvokeTableRecordsEachRequest) {
    const std::string presentValue = GetPropertyName(85);
    engine.SendReadProperty(local, analogValue, 85, false);
    engine.SendReadProperty(local, analogValue, 85, true);
    engine.SendReadAllProperties(local, analogValue);
    engine.GetDevicesObjects(local, 1);
    engine.SetElementAttribute(local, analogValue, presentValue, 1, 8);
    // The object, property and array index asked, which the answer must echo.
    struct Slot {
        int kind;
        CBACnetElement* element;
        AskedRequest asked;
    } expected[] = {{kRequestReadProperty, analogValue, {2, 1, 85}},
                    {kRequestReadPropertyMultiple, nullptr, {2, 1, 85}},
                    {kRequestReadPropertyMultiple, analogValue, {2, 1, 8}},
                    {kRequestReadProperty, nullptr, {8, 1234, 76, true, 1}},
                    {kRequestWriteProperty, nullptr, {2, 1, 85}}};
    for (int i = 0; i < 5; i++) {
        const CInvokeTable& table = engine.m_InvokeTable;
        EXPECT_EQ(table.pDevice[7 + i], local) << i;
        EXPECT_EQ(table.iRequestKind[7 + i], expected[i].kind) << i;
        EXPECT_EQ(table.pElement[7 + i], expected[i].element) << i;
        const AskedRequest& asked = table.asked[7 + i];
        EXPECT_EQ(asked.iObjectType, expected[i].asked.iObjectType) << i;
        EXPECT_EQ(asked.iInstance, expected[i].asked.iInstance) << i;
        EXPECT_EQ(asked.iPropertyID, expected[i].asked.iPropertyID) << i;
        EXPECT_EQ(asked.bArrayIndex, expected[i].asked.bArrayIndex) << i;
        EXPECT_EQ(asked.iArrayIndex, expected[i].asked.iArrayIndex) << i;
    }
    // Reads wait for their own id; the write does not wait.
    EXPECT_EQ(engine.waitedFor, (std::vector<uint8_t>{7, 8, 9, 10}));
}

// With no answer arriving, both reads report false. The object-list read and the write still
// report true, since their result does not follow the wait.
TEST_F(Requests, ResultsFollowTheWaitExceptForTheObjectList) {
    engine.bAnswered = false;
    EXPECT_FALSE(engine.SendReadProperty(local, nullptr, 77, false));
    EXPECT_FALSE(engine.SendReadAllProperties(local, analogValue));
    EXPECT_TRUE(engine.GetDevicesObjects(local, 0));
    EXPECT_TRUE(engine.SetElementAttribute(local, analogValue, GetPropertyName(85), 1, 8));
}

// Requests that are refused send nothing and take no invoke id.
TEST_F(Requests, RefusalsSendNothing) {
    // Each device differs from a default one only in the field its case is about. 4194304 is 2^22,
    // one past the largest value a 22-bit instance can hold.
    CBACnetElement device;
    device.iObjectType = 8;
    CBACnetElement tooLarge;
    tooLarge.iObjectType = 2;
    tooLarge.iInstanceNumber = 4194304;
    CBACnetDevice noWrite;
    noWrite.bServicesSupported[BACNET_SERVICES_SUPPORTED_WRITEPROPERTY] = 0;
    CBACnetDevice noMultiple;
    noMultiple.bServicesSupported[BACNET_SERVICES_SUPPORTED_READPROPERTYMULTIPLE] = 0;
    CBACnetDevice noRead;
    noRead.bServicesSupported[BACNET_SERVICES_SUPPORTED_READPROPERTY] = 0;
    noRead.iDeviceID = 99;
    CBACnetDevice badInstance;
    badInstance.iDeviceID = -1;
    const std::string pv = GetPropertyName(85);
    struct Case {
        const char* name;
        std::function<bool()> build;
        const char* log;
    } cases[] = {
        {"no device", [&] { return engine.SendReadProperty(nullptr, nullptr, 77, false); }, ""},
        {"property 171", [&] { return engine.SendReadProperty(local, nullptr, 171, false); },
         "ERR. #035 - Property ID is out of range. Property ID=[171]"},
        {"multiple refused", [&] { return engine.SendReadProperty(&noMultiple, nullptr, 8, true); },
         "FYI. #005 - This device does not support "
         "BACNET_SERVICES_SUPPORTED_READPROPERTYMULTIPLE messages. iDeviceID=[0] iNetwork=[0] "
         "iNetworkType=[0]"},
        {"single refused", [&] { return engine.SendReadProperty(&noRead, nullptr, 8, false); },
         "FYI. #006 - This device does not support BACNET_SERVICES_SUPPORTED_READPROPERTY "
         "messages. iDeviceID=[99]"},
        {"instance out of range",
         [&] { return engine.SendReadProperty(&badInstance, nullptr, 77, false); },
         "Object identifier out of range"},
        {"object list of no device", [&] { return engine.GetDevicesObjects(nullptr, 0); }, ""},
        {"all properties of no element",
         [&] { return engine.SendReadAllProperties(local, nullptr); }, ""},
        {"element instance out of range",
         [&] { return engine.SendReadAllProperties(local, &tooLarge); },
         "Object identifier out of range"},
        {"write without the present-value name",
         [&] { return engine.SetElementAttribute(local, analogValue, "object_name", 1, 8); },
         "ERR. #029 - Invaldate parameters for SetElementAttribute()"},
        {"write of no element",
         [&] { return engine.SetElementAttribute(local, nullptr, pv, 1, 8); },
         "ERR. #029 - Invaldate parameters for SetElementAttribute()"},
        {"write of a value that is not a number",
         [&] { return engine.SetElementAttribute(local, analogValue, pv, NAN, 8); },
         "ERR. #029 - Invaldate parameters for SetElementAttribute()"},
        {"write of an object type without a present value to write",
         [&] { return engine.SetElementAttribute(local, &device, pv, 1, 8); },
         "ERR. #029 - Invaldate parameters for SetElementAttribute()"},
        {"write refused",
         [&] { return engine.SetElementAttribute(&noWrite, analogValue, pv, 1, 8); },
         "ERR. #030 - This device does not support WriteProperty messages iDeviceID=[0] "
         "iNetwork=[0] iNetworkType=[0]"},
    };
    for (const Case& c : cases) {
        DebugLogCapture log;
        EXPECT_FALSE(c.build()) << c.name;
        EXPECT_TRUE(engine.sent.empty()) << c.name;
        EXPECT_EQ(engine.m_InvokeTable.cNextInvokeID, 7) << c.name;
        EXPECT_TRUE(log.Contains(c.log)) << c.name << "\n" << log.Text();
    }
}

TEST_F(Requests, ClosingEngineSendsNothing) {
    // With m_bClosing set, every builder sends nothing, and each one that returns a result returns
    // false.
    engine.m_bClosing = true;
    engine.SendWhoIs();
    EXPECT_FALSE(engine.SendReadProperty(local, nullptr, 77, false));
    EXPECT_FALSE(engine.GetDevicesObjects(local, 0));
    EXPECT_FALSE(engine.SendReadAllProperties(local, analogValue));
    EXPECT_FALSE(engine.SetElementAttribute(local, analogValue, GetPropertyName(85), 1, 8));
    EXPECT_TRUE(engine.sent.empty());
}

// A SADR longer than ten octets (only a loaded points list can hold one) is a
// programming error: the panic box is shown and the request is not sent at all.
TEST_F(Requests, AddressThatCannotBeEncodedIsNotSent) {
    // One more than the ten SADR octets EncodeDADR can encode.
    routed->cSADRLength = 11;
    DebugLogCapture log;
    EXPECT_FALSE(engine.SendReadProperty(routed, nullptr, 77, false));
    EXPECT_FALSE(engine.SetElementAttribute(routed, analogValue, GetPropertyName(85), 1, 8));
    EXPECT_TRUE(engine.sent.empty());
    EXPECT_EQ(engine.m_InvokeTable.cNextInvokeID, 7);
    EXPECT_TRUE(log.Contains("ERR. #033 - Can not generate a DADR for this device"));
    // One box for each of the two refused requests.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("Programing bug #3695\nPlease contact support "), std::string::npos);
}

// A failed send still consumes its invoke id, so the counter advances by one per case from 7. No
// request waits after its send has failed.
TEST_F(Requests, SendFailuresAreLoggedAndKeepTheirInvokeId) {
    engine.bSendSucceeds = false;
    const std::string pv = GetPropertyName(85);
    struct Case {
        const char* name;
        std::function<bool()> build;
        const char* log;
    } cases[] = {
        {"read", [&] { return engine.SendReadProperty(local, nullptr, 77, false); },
         "ERR. #036 - Could not send READ_PROPERTY message. Property=[77] Device ID=[1234] "
         "Network=[0] NetworkType=[0]"},
        {"object list", [&] { return engine.GetDevicesObjects(routed, 2); },
         "ERR. #028 - Can not send READ_PROPERTY message iProperty=[76] iDeviceID=[1234] "
         "iNetwork=[5] iNetworkType=[0]"},
        {"all properties", [&] { return engine.SendReadAllProperties(local, analogValue); },
         "Err #3180 - Could not sedn READ_PROPERTY_MULTIPLE message"},
        {"write", [&] { return engine.SetElementAttribute(local, analogValue, pv, 1, 8); },
         "ERR. #031 - Can not send write property message. iDeviceID=[1234] iNetwork=[0] "
         "iNetworkType=[0]"},
    };
    int next = 7;
    for (const Case& c : cases) {
        DebugLogCapture log;
        EXPECT_FALSE(c.build()) << c.name;
        EXPECT_EQ(engine.m_InvokeTable.cNextInvokeID, ++next) << c.name;
        EXPECT_TRUE(log.Contains(c.log)) << c.name << "\n" << log.Text();
    }
    EXPECT_TRUE(engine.waitedFor.empty());
}

// The builders write their entry lines to the trace output.
TEST(Trace, BuildersWriteTheirEntryLines) {
    // Inside a trace run, the test only calls the builders, the null-device call included, and
    // returns. Otherwise it compares the trace that CaptureTraceOfTest returns for this test's
    // name, which must hold the entry lines in call order, with a second line for the bad call.
    if (InTraceRun()) {
        CaptureEngine engine;
        const uint8_t ip[4] = {198, 51, 100, 2};
        CBACnetDevice* device =
            engine.m_DeviceList.AddDevice(1, 0, NetworkType::kIP, ip, nullptr, nullptr, 0);
        CBACnetElement* element = CBACnetDeviceList::AddElement(device, 2, 1);
        engine.SendWhoIs();
        engine.SendReadProperty(device, nullptr, 77, false);
        engine.GetDevicesObjects(device, 0);
        engine.GetDevicesObjects(nullptr, 0);
        engine.SetElementAttribute(device, element, GetPropertyName(85), 1, 8);
        return;
    }
    const std::string trace = CaptureTraceOfTest("Trace.BuildersWriteTheirEntryLines");
    EXPECT_EQ(trace,
              "COstrelDlg::SendWhoIs()\n"
              "COstrelDlg::SendReadProperty()\n"
              "COstrelDlg::GetDevicesObjects()\n"
              "COstrelDlg::GetDevicesObjects()\n"
              "COstrelDlg::GetDevicesObjects() - Bad Prameters\n"
              "COstrelDlg::SetElementAttribute()\n");
}

// EncodeDADR returns the number of octets written, or 0 when they do not fit. Without a SADR it
// writes the length 4 and then 1234 big-endian (0x04D2), which needs 5 octets. With a ten-octet
// SADR it writes the length and then the SADR, which needs 11. A refusal leaves the buffer
// untouched, as the 0xEE guard shows, and a null device or a null buffer gives 0.
TEST(EncodeDADR, ChecksItsRoom) {
    CBACnetDevice device;
    device.iDeviceID = 1234;
    uint8_t buffer[12] = {};
    EXPECT_EQ(EncodeDADR(&device, buffer, 4), 0);
    EXPECT_EQ(EncodeDADR(&device, buffer, 5), 5);
    EXPECT_EQ(Octets(buffer, buffer + 5), (Octets{0x04, 0x00, 0x00, 0x04, 0xD2}));
    device.cSADRLength = 10;
    for (int i = 0; i < 10; i++) {
        device.cSADR[i] = static_cast<uint8_t>(0xA0 + i);
    }
    uint8_t guard[12];
    memset(guard, 0xEE, sizeof guard);
    EXPECT_EQ(EncodeDADR(&device, guard, 10), 0);
    EXPECT_EQ(guard[0], 0xEE);
    EXPECT_EQ(EncodeDADR(&device, buffer, 11), 11);
    EXPECT_EQ(buffer[0], 10);
    EXPECT_EQ(buffer[10], 0xA9);
    EXPECT_EQ(EncodeDADR(nullptr, buffer, 11), 0);
    EXPECT_EQ(EncodeDADR(&device, nullptr, 11), 0);
}

}  // namespace
