// An answer is taken only for the request its invoke id recorded: service,
// object, property and array index. Crafted frames for device 1234 "IPDEV".
#include <gtest/gtest.h>

#include <string>

#include "../bacnet/debug_log.h"
#include "core/logging.h"
#include "monitor/monitor_list.h"
#include "scripted_engine.h"
#include "ui/write_command.h"

namespace {

const uint8_t kDeviceIP[4] = {192, 168, 1, 20};

const Octets kIAm1234 = {0x01, 0x00, 0x10, 0x00, 0xC4, 0x02, 0x00, 0x04,
                         0xD2, 0x22, 0x05, 0xC4, 0x91, 0x03, 0x21, 0x07};

const Octets kDevice1234 = {0x0C, 0x02, 0x00, 0x04, 0xD2};
const Octets kAnalogOutput1 = {0x0C, 0x00, 0x40, 0x00, 0x01};
const Octets kAnalogValue1 = {0x0C, 0x00, 0x80, 0x00, 0x01};

const std::string kDropText =
    "FYI. Answer dropped: its service, object, property or array index is not what the request "
    "of its invoke ID asked.";
const std::string kNoRequestText =
    "FYI. #002 - Can not find the referenced BACnet device via the invoke ID in this message.";

// Every record of a device list as text: devices, elements and properties.
std::string ListText(const CBACnetDeviceList& list) {
    std::string text;
    for (const auto& device : list.vDevices) {
        text += "device " + std::to_string(device->iDeviceID) + "\n";
        for (const auto& property : device->vProperties) {
            text += "  " + std::to_string(property->cPropertyID) + "=" + property->sValue + "\n";
        }
        for (const auto& element : device->vElements) {
            text += "  object " + std::to_string(element->iObjectType) + "," +
                    std::to_string(element->iInstanceNumber) + "\n";
            for (const auto& property : element->vProperties) {
                text +=
                    "    " + std::to_string(property->cPropertyID) + "=" + property->sValue + "\n";
            }
        }
    }
    return text;
}

class AnswerRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetOptionsForEngineTest();
        g_Options.PacketDebug = true;
        Receive(kIAm1234);
        pDevice = engine.m_DeviceList.FindDevice(1234, 0, NetworkType::kIP);
        ASSERT_NE(pDevice, nullptr);
        CBACnetDeviceList::RecordElement(pDevice, 1, 1);  // AO1
        CBACnetDeviceList::RecordElement(pDevice, 2, 1);  // AV1
    }

    void Receive(const Octets& npdu) {
        engine.ProcessPacket2(NetworkType::kIP, npdu.data(), static_cast<int>(npdu.size()),
                              kDeviceIP, nullptr);
    }

    CScriptedEngine engine;
    CTreeEngineWindow window{engine};
    CBACnetDevice* pDevice = nullptr;
};

// Each answer once to a request that asked something else, once to the request
// it answers. Frames carry invoke id 0, replaced by the slot's.
TEST_F(AnswerRequestTest, MismatchedAnswersAreDroppedMatchingOnesLand) {
    const AskedRequest kAV1PresentValue = {2, 1, 85};
    struct Case {
        const char* sWhat;
        Octets answer;
        int iKindAsked;
        AskedRequest asked;
        int iKindAnswered;
        AskedRequest answered;
        std::string sLanded;  // in the tree once it lands
    } cases[] = {
        {"another service: a ReadPropertyMultiple-ACK to a ReadProperty",
         ComplexAck(0, 0x0E,
                    Concat({kAnalogValue1,
                            {0x1E, 0x29, 0x55, 0x4E, 0x44, 0x41, 0xAC, 0x00, 0x00, 0x4F, 0x1F}})),
         kRequestReadProperty, kAV1PresentValue, kRequestReadPropertyMultiple, kAV1PresentValue,
         "present_value: 21.500000"},
        {"another service: a ReadProperty-ACK to a WriteProperty",
         ComplexAck(
             0, 0x0C,
             Concat({kAnalogValue1, {0x19, 0x55, 0x3E, 0x44, 0x41, 0xAC, 0x00, 0x00, 0x3F}})),
         kRequestWriteProperty, kAV1PresentValue, kRequestReadProperty, kAV1PresentValue,
         "present_value: 21.500000"},
        {"another object",
         ComplexAck(
             0, 0x0C,
             Concat({kAnalogOutput1, {0x19, 0x55, 0x3E, 0x44, 0x41, 0x8A, 0x00, 0x00, 0x3F}})),
         kRequestReadProperty,
         kAV1PresentValue,
         kRequestReadProperty,
         {1, 1, 85},
         "present_value: 17.250000"},
        {"another object: the device's object list to a read of AV1",
         ComplexAck(0, 0x0C,
                    Concat({kDevice1234, {0x19, 0x4C, 0x3E, 0xC4, 0x00, 0x00, 0x00, 0x05, 0x3F}})),
         kRequestReadProperty,
         kAV1PresentValue,
         kRequestReadProperty,
         {8, 1234, 76},
         "Analog-input [5]"},
        {"another property",
         ComplexAck(0, 0x0C,
                    Concat({kAnalogValue1, {0x19, 0x4D, 0x3E, 0x75, 0x03, 0x00, 'T', '1', 0x3F}})),
         kRequestReadProperty,
         kAV1PresentValue,
         kRequestReadProperty,
         {2, 1, 77},
         "object_name: T1"},
        {"another array index",
         ComplexAck(0, 0x0C,
                    Concat({kDevice1234,
                            {0x19, 0x4C, 0x29, 0x02, 0x3E, 0xC4, 0x00, 0x00, 0x00, 0x05, 0x3F}})),
         kRequestReadProperty,
         {8, 1234, 76, true, 3},
         kRequestReadProperty,
         {8, 1234, 76, true, 2},
         "Analog-input [5]"},
        {"an array index where none was asked",
         ComplexAck(0, 0x0C,
                    Concat({kDevice1234,
                            {0x19, 0x4C, 0x29, 0x02, 0x3E, 0xC4, 0x00, 0x00, 0x00, 0x05, 0x3F}})),
         kRequestReadProperty,
         {8, 1234, 76},
         kRequestReadProperty,
         {8, 1234, 76, true, 2},
         "Analog-input [5]"},
        {"no array index where one was asked",
         ComplexAck(0, 0x0C,
                    Concat({kDevice1234, {0x19, 0x4C, 0x3E, 0xC4, 0x00, 0x00, 0x00, 0x05, 0x3F}})),
         kRequestReadProperty,
         {8, 1234, 76, true, 1},
         kRequestReadProperty,
         {8, 1234, 76},
         "Analog-input [5]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        engine.ClearDeviceList();
        SetUp();
        const std::string sTree = window.TreeText();
        const std::string sList = ListText(engine.m_DeviceList);

        Octets answer = c.answer;
        answer[3] = engine.m_InvokeTable.AllocateInvokeId(pDevice, c.iKindAsked, nullptr, c.asked);
        g_Options.cAwaitedInvokeID = answer[3];
        g_Options.bWaitingForResponse = true;
        DebugLogCapture log;
        Receive(answer);
        EXPECT_TRUE(log.Contains(kDropText + " Invoke ID=[" + std::to_string(answer[3]) + "]"))
            << log.Text();
        EXPECT_EQ(window.TreeText(), sTree);
        EXPECT_EQ(ListText(engine.m_DeviceList), sList);
        // The request still waits for its own answer.
        EXPECT_TRUE(g_Options.bWaitingForResponse);
        EXPECT_TRUE(engine.m_InvokeTable.IsOutstanding(answer[3]));
        EXPECT_TRUE(engine.vSent.empty());

        answer[3] =
            engine.m_InvokeTable.AllocateInvokeId(pDevice, c.iKindAnswered, nullptr, c.answered);
        g_Options.cAwaitedInvokeID = answer[3];
        Receive(answer);
        EXPECT_FALSE(log.Contains(kDropText + " Invoke ID=[" + std::to_string(answer[3]) + "]"));
        EXPECT_NE(window.TreeText().find(c.sLanded), std::string::npos) << window.TreeText();
        EXPECT_FALSE(g_Options.bWaitingForResponse);
        EXPECT_FALSE(engine.m_InvokeTable.IsOutstanding(answer[3]));
    }
}

// The poll's ReadProperty of AV1 present-value answered with the device's
// object-list count: nothing is read entry by entry.
TEST_F(AnswerRequestTest, CountAnswerToAnotherReadStartsNoEntryReads) {
    const Octets count = ComplexAck(
        0, 0x0C, Concat({kDevice1234, {0x19, 0x4C, 0x29, 0x00, 0x3E, 0x21, 0x03, 0x3F}}));
    for (bool bAskedForTheCount : {false, true}) {
        SCOPED_TRACE(bAskedForTheCount ? "asked for the count" : "asked for AV1 present-value");
        engine.vSent.clear();
        Octets answer = count;
        answer[3] = engine.m_InvokeTable.AllocateInvokeId(
            pDevice, kRequestReadProperty, nullptr,
            bAskedForTheCount ? AskedRequest{8, 1234, 76, true, 0} : AskedRequest{2, 1, 85});
        Receive(answer);
        // The count 3 reads the entries 0 to 3.
        EXPECT_EQ(engine.vSent.size(), bAskedForTheCount ? 4u : 0u);
    }
}

class MonitorAnswerTest : public AnswerRequestTest {
protected:
    void SetUp() override {
        AnswerRequestTest::SetUp();
        window.m_pVisibleMonitor = &monitor;
    }
    // A row of the table, on device 1234, with one column.
    void Watch(int32_t iObjectType, int32_t iInstance, uint8_t cPropertyID) {
        ASSERT_TRUE(monitor.AddPoint(1234, 0, NetworkType::kIP, kDeviceIP, nullptr, nullptr, 0,
                                     iObjectType, iInstance));
        monitor.ApplySelectedProperties({cPropertyID});
    }
    CBACnetDevice* PointDevice() { return monitor.PointList().vDevices.at(0).get(); }
    // Every read of the poll answered with the value (after the ACK's invoke id
    // and choice).
    void AnswerReadsWith(const Octets& value) {
        engine.Responder = [this, value](const Octets& request) {
            engine.Queue(ComplexAck(request[4], 0x0C, value), kDeviceIP);
        };
    }
    // Selects the tree line found by its keys, each among the children of the last.
    bool SelectLine(std::initializer_list<std::string> keys) {
        TreeItem item = nullptr;
        for (const std::string& sKey : keys) {
            item = window.m_DeviceTree.FindTreeItem(window.m_Tree.GetChildItem(item), sKey);
            if (item == nullptr) {
                return false;
            }
        }
        window.m_Tree.SelectItem(item);
        return true;
    }

    CMonitorList monitor{&engine.m_InvokeTable};
};

// AO1's present value 17.25 arrives after its row was removed: while the poll
// waited for it, or after the read had timed out. It lands nowhere.
TEST_F(MonitorAnswerTest, LateAnswerAboutARemovedRowIsDropped) {
    for (bool bAfterTimeOut : {false, true}) {
        SCOPED_TRACE(bAfterTimeOut ? "removed after the time-out" : "removed during the wait");
        monitor.ResetColumns();
        Watch(1, 1, 85);
        uint8_t cInvokeID = 0;
        engine.Responder = [&](const Octets& request) { cInvokeID = request[4]; };
        auto removeAndAnswer = [&] {
            ASSERT_TRUE(monitor.RemoveRow(0));
            engine.Queue(
                ComplexAck(cInvokeID, 0x0C,
                           Concat({kAnalogOutput1,
                                   {0x19, 0x55, 0x3E, 0x44, 0x41, 0x8A, 0x00, 0x00, 0x3F}})),
                kDeviceIP);
        };
        window.m_OnYield = [&] {
            if (!bAfterTimeOut && monitor.RowCount() == 1) {
                removeAndAnswer();
            }
        };
        DebugLogCapture log;
        engine.PollMonitorList();
        window.m_OnYield = nullptr;
        if (bAfterTimeOut) {
            removeAndAnswer();
            engine.ReceivePoll();
        }
        EXPECT_TRUE(engine.inbox.empty());
        EXPECT_TRUE(log.Contains(kNoRequestText)) << log.Text();
        EXPECT_EQ(window.TreeText().find("present_value"), std::string::npos) << window.TreeText();
        EXPECT_TRUE(pDevice->vProperties.empty());
        EXPECT_TRUE(PointDevice()->vProperties.empty());
    }
}

// A row on the device object itself shows what its reads return; the main tree
// shows the answer under the device as before.
TEST_F(MonitorAnswerTest, DeviceObjectRowShowsItsValue) {
    Watch(8, 1234, 77);
    engine.Responder = [&](const Octets& request) {
        engine.Queue(
            ComplexAck(
                request[4], 0x0C,
                Concat({kDevice1234,
                        {0x19, 0x4D, 0x3E, 0x75, 0x06, 0x00, 'I', 'P', 'D', 'E', 'V', 0x3F}})),
            kDeviceIP);
    };
    engine.PollMonitorList();
    ASSERT_EQ(engine.vSent.size(), 1u);
    EXPECT_EQ(monitor.CellText(0, kMonitorFixedColumns), "IPDEV");
    EXPECT_NE(window.TreeText().find("object_name: IPDEV"), std::string::npos) << window.TreeText();
}

// The device object's object list on such a row: the objects are shown in the
// main tree, and the table keeps watching its one row, one read per pass.
TEST_F(MonitorAnswerTest, DeviceObjectRowsObjectListStartsNoReads) {
    Watch(8, 1234, 76);
    engine.Responder = [&](const Octets& request) {
        engine.Queue(ComplexAck(request[4], 0x0C,
                                Concat({kDevice1234,
                                        {0x19, 0x4C, 0x3E, 0xC4, 0x00, 0x80, 0x00, 0x01,  // AV1
                                         0xC4, 0x00, 0x40, 0x00, 0x01,                    // AO1
                                         0xC4, 0x00, 0x00, 0x00, 0x01,                    // AI1
                                         0x3F}})),
                     kDeviceIP);
    };
    for (size_t iPass = 1; iPass <= 2; iPass++) {
        engine.PollMonitorList();
        EXPECT_EQ(engine.vSent.size(), iPass);
    }
    ASSERT_EQ(PointDevice()->vElements.size(), 1u);
    EXPECT_EQ(PointDevice()->vElements[0]->iObjectType, 8);
    const std::string sTree = window.TreeText();
    for (const char* sObject : {"Analog-value [1]", "Analog-output [1]", "Analog-input [1]"}) {
        EXPECT_NE(sTree.find(sObject), std::string::npos) << sObject << "\n" << sTree;
    }
}

// What the table's poll shows in the tree, the device list holds with the same
// value, so that the tree's commands find it: Write opens with the value the
// line shows, and its re-read reads the object. Once for an object the device
// list did not know (no read through the tree yet), once for one whose last
// read through the tree is older than the poll's.
TEST_F(MonitorAnswerTest, WhatThePollShowsTheTreesCommandsFind) {
    struct Case {
        const char* sWhat;
        bool bReadThroughTheTreeFirst;
        Octets object;
        int32_t iType;
        const char* sElement;
    } cases[] = {
        {"an object the device list did not know",
         false,
         {0x0C, 0x00, 0x00, 0x00, 0x07},
         0,
         "Analog-input [7]"},
        {"a value newer than the last read through the tree", true, kAnalogValue1, 2,
         "Analog-value [1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        engine.ClearDeviceList();
        SetUp();
        monitor.ResetColumns();
        const int32_t iInstance = c.object[4];
        if (c.bReadThroughTheTreeFirst) {
            CBACnetElement* pListed = CBACnetDeviceList::FindElement(pDevice, c.iType, iInstance);
            Octets answer = ComplexAck(
                0, 0x0C,
                Concat({c.object, {0x19, 0x55, 0x3E, 0x44, 0x42, 0x2A, 0x00, 0x00, 0x3F}}));
            answer[3] = engine.m_InvokeTable.AllocateInvokeId(pDevice, kRequestReadProperty,
                                                              pListed, {c.iType, iInstance, 85});
            Receive(answer);
            ASSERT_EQ(pListed->fPresentValue, 42.5f);
        }
        Watch(c.iType, iInstance, 85);
        AnswerReadsWith(Concat({c.object, {0x19, 0x55, 0x3E, 0x44, 0x41, 0x8A, 0x00, 0x00, 0x3F}}));
        engine.PollMonitorList();
        EXPECT_EQ(monitor.CellText(0, kMonitorFixedColumns), "17.250000");

        CBACnetElement* pListed = CBACnetDeviceList::FindElement(pDevice, c.iType, iInstance);
        ASSERT_NE(pListed, nullptr);
        EXPECT_NE(pListed, PointDevice()->vElements.at(0).get());
        ASSERT_NE(pListed->FindProperty(85), nullptr);
        EXPECT_EQ(pListed->FindProperty(85)->sValue, "17.250000");

        ASSERT_TRUE(
            SelectLine({"BACnet IP", "Network 0", "Device 1234", c.sElement, "present_value"}))
            << window.TreeText();
        std::vector<std::string> vBoxes;
        SetMessageBoxSink([&](const std::string& sText, int) {
            vBoxes.push_back(sText);
            return 1;
        });
        std::string sPrefilled;
        engine.Responder = nullptr;
        engine.vSent.clear();
        RunWriteCommand(engine, window.m_DeviceTree.GetSelectedDevice(),
                        window.m_DeviceTree.GetSelectedElement(), [&](WriteDialogValues& values) {
                            sPrefilled = values.csValue;
                            return false;
                        });
        SetMessageBoxSink(nullptr);
        EXPECT_TRUE(vBoxes.empty()) << vBoxes.front();
        EXPECT_EQ(sPrefilled, "17.250000");
        // Closed without writing: the object is read again.
        ASSERT_FALSE(engine.vSent.empty());
        const Octets& read = engine.vSent.front();
        EXPECT_EQ(Octets(read.begin() + 6, read.begin() + 11), c.object);
    }
}

// A points-list row may name the device object by the wildcard instance, which
// the device answers with its own instance: the row shows the value and the
// read does not wait for a time-out. The device object of another device is
// still no answer.
TEST_F(MonitorAnswerTest, DeviceObjectNamedByTheWildcardInstance) {
    struct Case {
        const char* sWhat;
        Octets answeredObject;
        bool bLands;
    } cases[] = {
        {"answered with its own instance", kDevice1234, true},
        {"answered with another device's instance", {0x0C, 0x02, 0x00, 0x00, 0x05}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        engine.ClearDeviceList();
        SetUp();
        monitor.ResetColumns();
        Watch(8, 4194303, 77);
        engine.vSent.clear();
        engine.Responder = [&](const Octets& request) {
            // The request as it leaves: 01 04 00 05 id 0C 0C 02 3F FF FF 19 4D.
            EXPECT_EQ(Octets(request.begin() + 5, request.end()),
                      (Octets{0x0C, 0x0C, 0x02, 0x3F, 0xFF, 0xFF, 0x19, 0x4D}));
            engine.Queue(
                ComplexAck(
                    request[4], 0x0C,
                    Concat({c.answeredObject,
                            {0x19, 0x4D, 0x3E, 0x75, 0x05, 0x00, 'P', 'E', 'E', 'R', 0x3F}})),
                kDeviceIP);
        };
        DebugLogCapture log;
        engine.iWaitedMs = 0;
        engine.PollMonitorList();
        ASSERT_EQ(engine.vSent.size(), 1u);
        EXPECT_EQ(log.Contains(kDropText), !c.bLands) << log.Text();
        EXPECT_EQ(monitor.CellText(0, kMonitorFixedColumns), c.bLands ? "PEER" : "No-Data");
        EXPECT_EQ(window.TreeText().find("Device 1234 - PEER") != std::string::npos, c.bLands)
            << window.TreeText();
        if (c.bLands) {
            EXPECT_LT(engine.iWaitedMs, g_Options.lResponseTimeOut / 2);
        }
    }
}

}  // namespace
