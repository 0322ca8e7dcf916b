// Received NPDUs as octets: what reaches the device list and the tree, the
// wait flag and the invoke ids.
#include <gtest/gtest.h>

#include <cstring>

#include "../bacnet/debug_log.h"
#include "core/logging.h"
#include "scripted_engine.h"

namespace {

// Source address of every frame unless a test passes another; the device recorded from the I-Am
// keeps it, so its last octet 20 is checked below.
const uint8_t kDeviceIP[4] = {192, 168, 1, 20};
// A second address on the same subnet, used as a sender that holds no request of this engine.
const uint8_t kOtherIP[4] = {192, 168, 1, 99};

// I-Am of device 1234 (max APDU 1476, segmentation both, vendor 7).
const Octets kIAm1234 = {0x01, 0x00, 0x10, 0x00, 0xC4, 0x02, 0x00, 0x04,
                         0xD2, 0x22, 0x05, 0xC4, 0x91, 0x03, 0x21, 0x07};

// Context tag 0 object identifier 0x020004D2: the top ten bits give type 8 and the low 22 bits
// give instance 0x4D2 = 1234, the device object of device 1234.
const Octets kDeviceObject1234 = {0x0C, 0x02, 0x00, 0x04, 0xD2};
// Object identifier 0x00000001: type 0, instance 1.
const Octets kAnalogInput1 = {0x0C, 0x00, 0x00, 0x00, 0x01};

// What the requests of these answers asked of device 1234's device object.
const AskedRequest kAskName = {8, 1234, 77};
// Property 76 with no array index; the index tests copy it and set bArrayIndex and iArrayIndex on
// the copy.
const AskedRequest kAskObjectList = {8, 1234, 76};
// Property 8, the property the ReadPropertyMultiple slots of these tests record as asked.
const AskedRequest kAskAll = {8, 1234, 8};

// Each test gets its own engine, window and message list, so device records, invoke slots and tree
// text do not carry over from one test to the next.
class ProcessPacketTest : public ::testing::Test {
protected:
    // Options are reset so each test starts from the same defaults; every message box text is
    // collected and answered with IDOK, so a box never waits for a user.
    void SetUp() override {
        ResetOptionsForEngineTest();
        SetMessageBoxSink([this](const std::string& sText, int) {
            vMessages.push_back(sText);
            return IDOK;
        });
    }
    // The sink captures this fixture, so it is cleared before the fixture and its vector go away.
    void TearDown() override { SetMessageBoxSink(nullptr); }

    // The default sender is the device's own address; tests pass kOtherIP to send the same frame
    // from elsewhere.
    void Receive(const Octets& npdu, const uint8_t* pIP = kDeviceIP) {
        engine.ProcessPacket2(NetworkType::kIP, npdu.data(), static_cast<int>(npdu.size()), pIP,
                              nullptr);
    }
    // Receives the I-Am first, so the lookup finds the record it made; a second call adds no
    // second device, as IAmCreatesTheDeviceOnce checks.
    CBACnetDevice* Device1234() {
        Receive(kIAm1234);
        return engine.m_DeviceList.FindDevice(1234, 0, NetworkType::kIP);
    }
    // Takes an invoke id for a request of the device, as a builder does.
    uint8_t Outstanding(CBACnetDevice* pDevice, int iKind, const AskedRequest& asked,
                        CBACnetElement* pElement = nullptr) {
        // The id comes from the table's own allocation; tests that need a known id set
        // cNextInvokeID before calling.
        return engine.m_InvokeTable.AllocateInvokeId(pDevice, iKind, pElement, asked);
    }

    CScriptedEngine engine;
    // The window is tied to the engine, so TreeText shows what the engine reported while it
    // processed each frame.
    CTreeEngineWindow window{engine};
    // Texts of the message boxes that SetUp's sink answered; several tests expect it to stay
    // empty.
    std::vector<std::string> vMessages;
};

TEST_F(ProcessPacketTest, IAmCreatesTheDeviceOnce) {
    CBACnetDevice* pDevice = Device1234();
    ASSERT_NE(pDevice, nullptr);
    EXPECT_EQ(pDevice->iNetwork, 0);
    EXPECT_EQ(pDevice->cIPAddress[3], 20);
    // The same I-Am again finds the existing record and does not add a second one.
    Receive(kIAm1234);
    EXPECT_EQ(engine.m_DeviceList.vDevices.size(), 1u);
    // The device line is indented four spaces, below its network type and network lines.
    EXPECT_NE(window.TreeText().find("    Device 1234\n"), std::string::npos);
}

// Control octet 0x08 marks a source network, length and address in the NPDU; each case tells
// whether a device is made and, if so, the SNET and SADR length it keeps.
TEST_F(ProcessPacketTest, RoutedIAmKeepsNetworkAndSADR) {
    struct Case {
        Octets npdu;
        bool created;
        uint16_t network;
        uint8_t slen;
    } cases[] = {
        // SNET 5, SLEN 1, SADR 21
        {{0x01, 0x08, 0x00, 0x05, 0x01, 0x21, 0x10, 0x00, 0xC4, 0x02, 0x00, 0x00, 0x0A},
         true,
         5,
         1},
        // SLEN 12: no SADR kept, SNET stays
        {Concat({{0x01, 0x08, 0x00, 0x06, 0x0C},
                 Octets(12, 0xAA),
                 {0x10, 0x00, 0xC4, 0x02, 0x00, 0x00, 0x0B}}),
         true, 6, 0},
        // SLEN 0: dropped
        {{0x01, 0x08, 0x00, 0x07, 0x00, 0x10, 0x00, 0xC4, 0x02, 0x00, 0x00, 0x0C}, false, 7, 0},
        // a Who-Is of another client, and a request expecting a reply
        {{0x01, 0x20, 0xFF, 0xFF, 0x00, 0xFF, 0x10, 0x08}, false, 0, 0},
        {Concat({{0x01, 0x04, 0x00, 0x05, 0x01, 0x0C}, kDeviceObject1234, {0x19, 0x55}}), false, 0,
         0},
        // I-Am of an object that is no device, and a network-layer message
        {{0x01, 0x00, 0x10, 0x00, 0xC4, 0x00, 0x00, 0x00, 0x0D}, false, 0, 0},
        {{0x01, 0x80, 0x00, 0x00, 0x05}, false, 0, 0},
        // an I-Am cut short
        {{0x01, 0x00, 0x10, 0x00, 0xC4, 0x02, 0x00}, false, 0, 0},
    };
    // The list is cleared each pass, so the size check counts only the device this case's frame
    // made.
    for (const Case& c : cases) {
        engine.m_DeviceList.Clear();
        Receive(c.npdu);
        ASSERT_EQ(engine.m_DeviceList.vDevices.size(), c.created ? 1u : 0u);
        if (c.created) {
            const CBACnetDevice& d = *engine.m_DeviceList.vDevices[0];
            EXPECT_EQ(d.iNetwork, c.network);
            EXPECT_EQ(d.cSADRLength, c.slen);
            // A routed device keeps the address the frame came from, the router's, so 20 is
            // expected here too.
            EXPECT_EQ(d.cIPAddress[3], 20);  // the router's address
        }
    }
}

TEST_F(ProcessPacketTest, ReadPropertyAckStoresTheValueAndReleases) {
    CBACnetDevice* pDevice = Device1234();
    uint8_t id = Outstanding(pDevice, kRequestReadProperty, kAskName);
    // Sets the wait the way a sender does, so the test can see the answer end it.
    g_Options.cAwaitedInvokeID = id;
    g_Options.bWaitingForResponse = true;
    // object-name "AHU-7"
    Receive(
        ComplexAck(id, 0x0C,
                   Concat({kDeviceObject1234,
                           {0x19, 0x4D, 0x3E, 0x75, 0x06, 0x00, 'A', 'H', 'U', '-', '7', 0x3F}})));
    // Taking the answer ends the wait, frees the id and stores the name, which also renames the
    // device's tree line.
    EXPECT_FALSE(g_Options.bWaitingForResponse);
    EXPECT_FALSE(engine.m_InvokeTable.IsOutstanding(id));
    EXPECT_EQ(pDevice->sDeviceName, "AHU-7");
    EXPECT_NE(window.TreeText().find("    Device 1234 - AHU-7\n"), std::string::npos);
}

// An answer counts only when it comes from the device the slot names and is sent to this system.
TEST_F(ProcessPacketTest, AnswersFromElsewhereAreNotTaken) {
    CBACnetDevice* pDevice = Device1234();
    uint8_t id = Outstanding(pDevice, kRequestReadProperty, kAskName);
    g_Options.cAwaitedInvokeID = id;
    g_Options.bWaitingForResponse = true;
    // Name "X": a string of length 2, one charset octet and one character.
    Octets ack = ComplexAck(
        id, 0x0C, Concat({kDeviceObject1234, {0x19, 0x4D, 0x3E, 0x75, 0x02, 0x00, 'X', 0x3F}}));
    // Another device answering another client with the same invoke id.
    Receive(ack, kOtherIP);
    // The device's answer, but sent to another address.
    g_Options.cOwnIPAddress[0] = 10;
    // The port matches to.iPort, so the destination address is the only thing that differs.
    g_Options.bacnet_port = 47808;
    const uint8_t kElsewhere[4] = {10, 0, 0, 2};
    FrameDestination to;
    to.pIP = kElsewhere;
    to.iPort = 47808;
    engine.ProcessAddressedPacket(NetworkType::kIP, ack.data(), static_cast<int>(ack.size()),
                                  kDeviceIP, nullptr, &to);
    // Neither frame was taken: the wait, the slot and the empty name all stay as they were.
    EXPECT_TRUE(g_Options.bWaitingForResponse);
    EXPECT_TRUE(engine.m_InvokeTable.IsOutstanding(id));
    EXPECT_EQ(pDevice->sDeviceName, "");
    // Sent to this system: taken.
    const uint8_t kOwn[4] = {10, 0, 0, 0};
    to.pIP = kOwn;
    engine.ProcessAddressedPacket(NetworkType::kIP, ack.data(), static_cast<int>(ack.size()),
                                  kDeviceIP, nullptr, &to);
    EXPECT_FALSE(g_Options.bWaitingForResponse);
    EXPECT_EQ(pDevice->sDeviceName, "X");
}

// A Complex-ACK whose service choice is not handled ends the wait but keeps the slot outstanding.
TEST_F(ProcessPacketTest, WaitClearedEvenWhenTheChoiceIsUnsupported) {
    CBACnetDevice* pDevice = Device1234();
    uint8_t id = Outstanding(pDevice, kRequestReadProperty, kAskName);
    g_Options.cAwaitedInvokeID = id;
    g_Options.bWaitingForResponse = true;
    // Choice 0x0E + 1 = 15 is one past ReadPropertyMultiple.
    Receive(ComplexAck(id, 0x0E + 1, kDeviceObject1234));
    EXPECT_FALSE(g_Options.bWaitingForResponse);
    EXPECT_TRUE(engine.m_InvokeTable.IsOutstanding(id));
    // A Simple-ACK neither clears the wait nor releases the id.
    g_Options.bWaitingForResponse = true;
    // PDU type 2 (0x20) is a Simple-ACK, with service choice 0x0F.
    Receive({0x01, 0x00, 0x20, id, 0x0F});
    EXPECT_TRUE(g_Options.bWaitingForResponse);
    EXPECT_TRUE(engine.m_InvokeTable.IsOutstanding(id));
}

// A segment is refused before its body is read, so octets that happen to look like an answer store
// nothing.
TEST_F(ProcessPacketTest, SegmentOfAnAnswerIsDroppedNotRead) {
    CBACnetDevice* pDevice = Device1234();
    uint8_t id = Outstanding(pDevice, kRequestReadProperty, kAskName);
    g_Options.cAwaitedInvokeID = id;
    g_Options.bWaitingForResponse = true;
    // Segmented, more follows, sequence number 12, window 12: read as an
    // unsegmented answer its octets would pass for a ReadProperty-ACK whose
    // body holds object-name "SG".
    Receive({0x01, 0x00, 0x3C, id, 0x0C, 0x0C, 0x0C, 0x02, 0x00, 0x04, 0x19, 0x4D, 0x3E, 0x75, 0x03,
             0x00, 'S', 'G', 0x3F});
    // The wait ends, yet neither the device name nor any property is set, and the id stays
    // outstanding for the rest of the answer.
    EXPECT_FALSE(g_Options.bWaitingForResponse);
    EXPECT_EQ(pDevice->sDeviceName, "");
    EXPECT_TRUE(pDevice->vProperties.empty());
    EXPECT_TRUE(engine.m_InvokeTable.IsOutstanding(id));
}

// Ids 3 and 255 were never allocated: the only frame received before them is the I-Am.
TEST_F(ProcessPacketTest, AnswersToFreeInvokeIDsOnlyEndTheWait) {
    Device1234();
    DebugLogCapture log;
    for (uint8_t id : {uint8_t{3}, uint8_t{255}}) {
        g_Options.cAwaitedInvokeID = id;
        g_Options.bWaitingForResponse = true;
        // An Error PDU (0x50) to ReadProperty, class 2 code 32, the pair the numbered-message test
        // logs as unknown property.
        Receive({0x01, 0x00, 0x50, id, 0x0C, 0x91, 0x02, 0x91, 0x20});
        EXPECT_FALSE(g_Options.bWaitingForResponse);
    }
    // The error is logged all the same; no box, nothing released.
    EXPECT_TRUE(log.Contains("BACnet Error. csErrorMessage=[")) << log.Text();
    // With no request to name a device, no box is shown.
    EXPECT_TRUE(vMessages.empty());
    // A Reject with reason 9, an Abort with reason 4 and a Complex-ACK, each to an id with no
    // request.
    for (const Octets& answer :
         {Octets{0x01, 0x00, 0x60, 3, 0x09}, Octets{0x01, 0x00, 0x71, 3, 0x04},
          ComplexAck(255, 0x0C, kDeviceObject1234)}) {
        g_Options.cAwaitedInvokeID = answer[3];
        g_Options.bWaitingForResponse = true;
        Receive(answer);
        EXPECT_FALSE(g_Options.bWaitingForResponse);
    }
    // The reason-4 Abort switched nothing here and started no refresh, unlike
    // AbortFourRereadsByIndexOnce, where a slot names the device.
    EXPECT_EQ(engine.m_DeviceList.vDevices[0]->bReadObjectsByIndex, 0);
    EXPECT_TRUE(engine.vSent.empty());
}

// Of the four entries only AI 1 and the type-19 object become elements; the device object itself
// and the schedule (0x04400001: type 17) do not.
TEST_F(ProcessPacketTest, ObjectListWholeAddsOnlyElementTypes) {
    CBACnetDevice* pDevice = Device1234();
    uint8_t id = Outstanding(pDevice, kRequestReadProperty, kAskObjectList);
    Receive(ComplexAck(
        id, 0x0C,
        Concat({kDeviceObject1234, {0x19, 0x4C, 0x3E, 0xC4, 0x02, 0x00, 0x04, 0xD2,  // device
                                    0xC4, 0x00, 0x00, 0x00, 0x01,                    // AI 1
                                    0xC4, 0x04, 0x40, 0x00, 0x01,                    // schedule 1
                                    0xC4, 0x04, 0xC0, 0x00, 0x3E,                    // MV 62
                                    0x3F}})));
    // Elements keep the order of the list: AI 1 first, then type 19 instance 62 from 0x04C0003E.
    ASSERT_EQ(pDevice->vElements.size(), 2u);
    EXPECT_EQ(pDevice->vElements[1]->iObjectType, 19);
    EXPECT_EQ(pDevice->vElements[1]->iInstanceNumber, 62);
    EXPECT_FALSE(engine.m_InvokeTable.IsOutstanding(id));
}

// Context tag 2 holds the array index: 0x29 is one octet (62), 0x2A is two octets (0x012C = 300).
TEST_F(ProcessPacketTest, IndexAnswersFindTheValueBehindTheIndex) {
    CBACnetDevice* pDevice = Device1234();
    // Index 62 (29 3E) holds AI 5; index 300 (2A 01 2C) holds BO 2.
    for (const Octets& index : {Octets{0x29, 0x3E}, Octets{0x2A, 0x01, 0x2C}}) {
        // Each slot records the index it asks, so the answer's index matches what was asked.
        AskedRequest entry = kAskObjectList;
        entry.bArrayIndex = true;
        entry.iArrayIndex = index.size() == 2 ? 62 : 300;
        uint8_t id = Outstanding(pDevice, kRequestReadProperty, entry);
        Octets value = index.size() == 2 ? Octets{0xC4, 0x00, 0x00, 0x00, 0x05}
                                         : Octets{0xC4, 0x01, 0x00, 0x00, 0x02};
        Receive(ComplexAck(
            id, 0x0C, Concat({kDeviceObject1234, {0x19, 0x4C}, index, {0x3E}, value, {0x3F}})));
    }
    // Each index answer adds the object it holds, in the order of the answers.
    ASSERT_EQ(pDevice->vElements.size(), 2u);
    EXPECT_EQ(pDevice->vElements[0]->iObjectType, 0);
    EXPECT_EQ(pDevice->vElements[0]->iInstanceNumber, 5);
    EXPECT_EQ(pDevice->vElements[1]->iObjectType, 4);
    EXPECT_EQ(pDevice->vElements[1]->iInstanceNumber, 2);
}

// The array-index flag is set, so this is the count read of the object list.
TEST_F(ProcessPacketTest, CountAnswerStartsTheIndexReadsOnce) {
    CBACnetDevice* pDevice = Device1234();
    AskedRequest count0 = kAskObjectList;
    count0.bArrayIndex = true;
    uint8_t id = Outstanding(pDevice, kRequestReadProperty, count0);
    // Unsigned 40 (0x21 0x28) as the count.
    Octets count = ComplexAck(
        id, 0x0C, Concat({kDeviceObject1234, {0x19, 0x4C, 0x29, 0x00, 0x3E, 0x21, 40, 0x3F}}));
    // While the reads run, a second count answer starts nothing.
    int iNested = 0;
    // The engine calls Responder for each request it sends; only the first queues a second count
    // answer, under a fresh id, while the entry reads are running.
    engine.Responder = [&](const Octets&) {
        if (iNested++ == 0) {
            uint8_t id2 = Outstanding(pDevice, kRequestReadProperty, count0);
            Octets again = count;
            again[3] = id2;
            engine.Queue(again, kDeviceIP);
        }
    };
    // 41 reads are sent, indexes 0 to 40; had the nested count started a run of its own, more
    // would have been sent.
    Receive(count);
    EXPECT_EQ(engine.vSent.size(), 41u);
    // The count's own id stays outstanding after its reads are sent.
    EXPECT_TRUE(engine.m_InvokeTable.IsOutstanding(id));
    // One progress bar is started, with the value 40000.
    ASSERT_EQ(window.m_vProgressBars.size(), 1u);
    EXPECT_EQ(window.m_vProgressBars[0], 40000);
    // The requests carry the indexes 0 to 40.
    EXPECT_EQ(engine.vSent[0].back(), 0);
    // The last read ends with context tag 2 and the index 40.
    EXPECT_EQ(engine.vSent[40][engine.vSent[40].size() - 2], 0x29);
    EXPECT_EQ(engine.vSent[40].back(), 40);
}

// The walk over results must go by each value's encoded length: the strings and bit string below
// contain octets equal to closing tags 4F and 1F.
TEST_F(ProcessPacketTest, ReadPropertyMultipleWalkSteppsOverEncodedLengths) {
    CBACnetDevice* pDevice = Device1234();
    // The slot is given the element, so the values land on AI 1.
    CBACnetDeviceList::AddElement(pDevice, 0, 1);
    CBACnetElement* pAI = pDevice->vElements[0].get();
    uint8_t id = Outstanding(pDevice, kRequestReadPropertyMultiple, {0, 1, 8}, pAI);
    Octets body = Concat({
        kAnalogInput1,
        {0x1E},
        // description: a string holding 4F and 1F
        {0x29, 0x1C, 0x4E, 0x75, 0x05, 0x00, 'a', 0x4F, 0x1F, 'b', 0x4F},
        // event_time_stamps-like long bit string (9 octets) on property 96
        {0x29, 0x60, 0x4E, 0x85, 0x09, 0x04, 0xFC, 0x86, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4F},
        // an octet string with 4F inside, on property 13 (not shown as text perhaps)
        {0x29, 0x0D, 0x4E, 0x63, 0x4F, 0x4F, 0x4F, 0x4F},
        // a property-access error, stepped over
        {0x29, 0x67, 0x5E, 0x91, 0x02, 0x91, 0x20, 0x5F},
        // an identifier above 255 (property_list, 371), stepped over
        {0x2A, 0x01, 0x73, 0x4E, 0x09, 0x55, 0x4F},
        // present_value 21.5
        {0x29, 0x55, 0x4E, 0x44, 0x41, 0xAC, 0x00, 0x00, 0x4F},
        {0x1F},
    });
    Receive(ComplexAck(id, 0x0E, body));
    // Present-value after all of these is still found and stored, so each one was stepped over by
    // its length.
    ASSERT_NE(pAI->FindProperty(85), nullptr);
    EXPECT_EQ(pAI->FindProperty(85)->sValue, "21.500000");
    // Property 103 had only the error result, so no record is made for it.
    EXPECT_EQ(pAI->FindProperty(103), nullptr);
    EXPECT_FALSE(engine.m_InvokeTable.IsOutstanding(id));
}

// An array index (0x39 0x01) in a result stops the walk, so neither the name "Z" nor the
// description "Y" is stored, yet the slot is still released.
TEST_F(ProcessPacketTest, ArrayIndexInAMultipleAnswerEndsTheWalk) {
    CBACnetDevice* pDevice = Device1234();
    uint8_t id = Outstanding(pDevice, kRequestReadPropertyMultiple, kAskAll);
    Receive(ComplexAck(
        id, 0x0E,
        Concat({kDeviceObject1234, {0x1E, 0x29, 0x4D, 0x39, 0x01, 0x4E, 0x75, 0x02, 0x00, 'Z',
                                    0x4F, 0x29, 0x1C, 0x4E, 0x75, 0x02, 0x00, 'Y',  0x4F, 0x1F}})));
    EXPECT_TRUE(pDevice->vProperties.empty());
    EXPECT_FALSE(engine.m_InvokeTable.IsOutstanding(id));
}

// An Error PDU to ReadPropertyMultiple opens a box: answer -1 keeps the service and opens one
// settings page, 0 turns the service off, 1 changes nothing.
TEST_F(ProcessPacketTest, ErrorToAMultipleReadAsksTheUser) {
    struct Case {
        int answer;
        bool stillMultiple;
        int settingsPages;
    } cases[] = {{-1, true, 1}, {0, false, 0}, {1, true, 0}};
    for (const Case& c : cases) {
        // Each case starts from a fresh device and no settings pages.
        engine.m_DeviceList.Clear();
        window.m_vSettingsPages.clear();
        CBACnetDevice* pDevice = Device1234();
        uint8_t id = Outstanding(pDevice, kRequestReadPropertyMultiple, kAskAll);
        // The window's box returns this case's choice instead of waiting for a user.
        window.m_AnswerBox = [&c](const FYIBoxRequest&) { return c.answer; };
        // Error to service 0x0E, class 5 and code 5.
        Receive({0x01, 0x00, 0x50, id, 0x0E, 0x91, 0x05, 0x91, 0x05});
        // bServicesSupported[14] is the device's flag for service choice 14, ReadPropertyMultiple.
        EXPECT_EQ(pDevice->bServicesSupported[14] != 0, c.stillMultiple);
        EXPECT_EQ(window.m_vSettingsPages.size(), static_cast<size_t>(c.settingsPages));
        EXPECT_FALSE(engine.m_InvokeTable.IsOutstanding(id));
    }
    // The box of the last case, the same for each case.
    ASSERT_FALSE(window.m_vBoxes.empty());
    const FYIBoxRequest& box = window.m_vBoxes.back();
    EXPECT_EQ(box.iRID, 342);
    EXPECT_EQ(box.sLeft, "Change options");
    EXPECT_EQ(box.sOK, "Yes");
    EXPECT_EQ(box.sRight, "No");
    EXPECT_NE(box.sMessage.find("ID:1234 MAC"), std::string::npos);
    // Esc answers "No": nothing changes.
    EXPECT_EQ(box.iCancelResult, 1);
}

// A Reject with reason 9 to ReadPropertyMultiple turns the service off for the device and reads
// the enabled properties one ReadProperty at a time.
TEST_F(ProcessPacketTest, RejectNineSwitchesToPropertyByProperty) {
    CBACnetDevice* pDevice = Device1234();
    CBACnetDeviceList::AddElement(pDevice, 0, 1);
    CBACnetElement* pAI = pDevice->vElements[0].get();
    // Only properties enabled in EnabledPropertyTypes are read one by one: 85 and 77 here.
    g_Options.EnabledPropertyTypes[85] = true;
    g_Options.EnabledPropertyTypes[77] = true;
    uint8_t id = Outstanding(pDevice, kRequestReadPropertyMultiple, {0, 1, 8}, pAI);
    // The request's object and property, octet 6 onward, are echoed back into the ACK, with the
    // invoke id from octet 4.
    engine.Responder = [&](const Octets& request) {
        // Answer every ReadProperty with the Real 21.5.
        Octets objectAndProperty(request.begin() + 6, request.end());
        engine.Queue(Concat({{0x01, 0x00, 0x30, request[4], 0x0C},
                             objectAndProperty,
                             {0x3E, 0x44, 0x41, 0xAC, 0x00, 0x00, 0x3F}}),
                     kDeviceIP);
    };
    Receive({0x01, 0x00, 0x60, id, 0x09});
    EXPECT_EQ(pDevice->bServicesSupported[14], 0);
    // 77 is read before 85, although 85 was enabled first; each request's last octet is its
    // property.
    ASSERT_EQ(engine.vSent.size(), 2u);  // properties 77 and 85, in that order
    EXPECT_EQ(engine.vSent[0].back(), 77);
    EXPECT_EQ(engine.vSent[1].back(), 85);
    // The switch is reported in the tree as FYI #314.
    EXPECT_NE(window.TreeText().find("FYI #314:"), std::string::npos);
    ASSERT_NE(pAI->FindProperty(85), nullptr);
}

// An Abort with reason 4 to a read of the whole object list switches the device to reading its
// list by index.
TEST_F(ProcessPacketTest, AbortFourRereadsByIndexOnce) {
    CBACnetDevice* pDevice = Device1234();
    uint8_t id = Outstanding(pDevice, kRequestReadProperty, kAskObjectList);
    // Every object-list read is aborted again: the device switches once and is
    // read again once, not in an endless chain of refreshes.
    engine.Responder = [&](const Octets& request) {
        // Octet 2 of a confirmed request is 0x00, so every confirmed request is aborted, while the
        // Who-Is (0x10 there) is not.
        if (request.size() > 4 && request[2] == 0x00) {
            engine.Queue({0x01, 0x00, 0x71, request[4], 0x04}, kDeviceIP);
        }
    };
    Receive({0x01, 0x00, 0x71, id, 0x04});
    // The switch happens once, even though every later object-list read is aborted as well.
    EXPECT_EQ(pDevice->bReadObjectsByIndex, 1);
    EXPECT_NE(window.TreeText().find("FYI #316:"), std::string::npos);
    // One refresh: the Who-Is and the count request of this device.
    ASSERT_EQ(engine.vSent.size(), 2u);
    // Global Who-Is: DNET 0xFFFF, no DADR, hop count 0xFF, unconfirmed service 8.
    EXPECT_EQ(engine.vSent[0], (Octets{0x01, 0x20, 0xFF, 0xFF, 0x00, 0xFF, 0x10, 0x08}));
    // The count request, index 0.
    EXPECT_EQ(engine.vSent[1].back(), 0x00);
    // Another reason shows a box; an Abort of one octet only writes a message.
    uint8_t id2 = Outstanding(pDevice, kRequestReadProperty, kAskName);
    // Reason 1 is not a switch: it shows one box.
    Receive({0x01, 0x00, 0x71, id2, 0x01});
    EXPECT_EQ(vMessages.size(), 1u);
    DebugLogCapture log;
    // An Abort with no reason octet is only logged as #047; no further box is shown.
    Receive({0x01, 0x00, 0x71, id2});
    EXPECT_EQ(vMessages.size(), 1u);
    EXPECT_TRUE(log.Contains("ERR. #047 - Incompleat APDU Abort message"));
    EXPECT_EQ(engine.vSent.size(), 2u);  // and reads nothing
}

// Each frame is fed in every length short of its full size; a cut-off frame must neither read past
// its end nor make any record the whole frame would not.
TEST_F(ProcessPacketTest, EveryShorterPrefixIsRefusedCleanly) {
    CBACnetDevice* pDevice = Device1234();
    // AI 1 exists beforehand, so the object-list frame's AI 1 adds nothing, and the element count
    // stays 1.
    CBACnetDeviceList::AddElement(pDevice, 0, 1);
    AskedRequest count0 = kAskObjectList;
    count0.bArrayIndex = true;
    // Each frame with the request (slot 0) it answers.
    struct Frame {
        Octets npdu;
        int iKind = kRequestReadProperty;
        AskedRequest asked = kAskObjectList;
    };
    std::vector<Frame> frames = {
        {kIAm1234},
        {ComplexAck(
            0, 0x0C,
            Concat({kDeviceObject1234, {0x19, 0x4C, 0x3E, 0xC4, 0x00, 0x00, 0x00, 0x01, 0x3F}}))},
        {ComplexAck(0, 0x0C,
                    Concat({kDeviceObject1234, {0x19, 0x4C, 0x29, 0x00, 0x3E, 0x21, 0x03, 0x3F}})),
         kRequestReadProperty, count0},
        {ComplexAck(0, 0x0E, Concat({kAnalogInput1, {0x1E, 0x29, 0x55, 0x4E, 0x44, 0x41, 0xAC,
                                                     0x00, 0x00, 0x4F, 0x29, 0x1C, 0x4E, 0x75,
                                                     0x03, 0x00, 'a',  'b',  0x4F, 0x1F}})),
         kRequestReadPropertyMultiple, AskedRequest{0, 1, 8}},
        {{0x01, 0x00, 0x50, 0x00, 0x0C, 0x91, 0x02, 0x91, 0x20}},
        {{0x01, 0x00, 0x60, 0x00, 0x09}},
        {{0x01, 0x28, 0x00, 0x05, 0x01, 0x21, 0x00, 0x05, 0x02, 0x33, 0x44, 0xFF, 0x30, 0x00,
          0x0C}},
    };
    // Any FYI box gets the answer 1, which changes no settings.
    window.m_AnswerBox = [](const FYIBoxRequest&) { return 1; };
    CBACnetElement* pAI = pDevice->vElements[0].get();
    for (const Frame& f : frames) {
        const Octets& frame = f.npdu;
        // From one octet up to one short of the whole frame; the empty buffer is not tried.
        for (size_t n = 1; n < frame.size(); n++) {
            SCOPED_TRACE(testing::Message()
                         << "prefix of " << n << " octets of a frame of " << frame.size());
            // Every pass gets a slot for the request its frame answers.
            engine.m_InvokeTable.AllocateInvokeId(pDevice, f.iKind, nullptr, f.asked);
            // Points the next allocation back at id 0, the invoke id every frame carries.
            engine.m_InvokeTable.cNextInvokeID = 0;
            // Exactly n octets on the heap: AddressSanitizer sees any read past them.
            std::unique_ptr<uint8_t[]> copy(new uint8_t[n]);
            // The prefix is copied into a buffer of its exact length.
            std::copy(frame.begin(), frame.begin() + static_cast<long>(n), copy.get());
            engine.ProcessPacket2(NetworkType::kIP, copy.get(), static_cast<int>(n), kDeviceIP,
                                  nullptr);
            // Nothing is made of octets that are missing: no device, no element
            // and no value the whole frame would not give.
            ASSERT_EQ(engine.m_DeviceList.vDevices.size(), 1u);
            ASSERT_EQ(pDevice->vElements.size(), 1u);
            for (const auto& property : pAI->vProperties) {
                // A prefix may give a value the whole frame also gives, such as present-value 21.5
                // before the description was cut off.
                EXPECT_TRUE((property->cPropertyID == 85 && property->sValue == "21.500000") ||
                            (property->cPropertyID == 28 && property->sValue == "ab"))
                    << int(property->cPropertyID) << " = " << property->sValue;
            }
            // No cut-off frame opens a message box.
            EXPECT_TRUE(vMessages.empty());
        }
    }
}

// The numbered messages of the packet processing: the drop messages only while
// PacketDebug is on, the Error, Reject and Abort texts always.
TEST_F(ProcessPacketTest, NumberedLogMessagesAndThePacketDebugSwitch) {
    // The sender part that most of the messages end with.
    const std::string from = " IP Address=[192.168.1.20] MAC Address=[]";
    struct Case {
        Octets npdu;
        // When set, id 5 is outstanding for device 1234 with iKind and asked before the frame
        // arrives.
        bool bSlot;  // invoke id 5 names device 1234
        std::vector<std::string> texts;
        bool bDebugOnly;
        int iKind = kRequestReadProperty;  // of the slot, and what it asked
        // Kind and asked request stored in the slot; RPM cases override these defaults.
        AskedRequest asked = kAskObjectList;
    } cases[] = {
        {{0x02, 0x00, 0x10, 0x08},
         false,
         {"ERR. #017 - Packet Rejected - Not s supported BACnet Version [0x02]. Len=[4]" + from},
         true},
        {{0x01, 0x10, 0x10, 0x08},
         false,
         {"ERR. #018 - Packet Rejected - Reserved BIT should be Zero. Control Bits[4] Len=[4]" +
          from},
         true},
        {{0x01, 0x40, 0x10, 0x08},
         false,
         {"ERR. #019 - Packet Rejected - Reserved BIT should be Zero. Control Bits[6] Len=[4]" +
          from},
         true},
        {{0x01, 0x08, 0x00, 0x05, 0x00, 0x10, 0x08},
         false,
         {"ERR. #021 - Packet Rejected - npdu_slen <= 0 - iLen=[7] csIPAddress=[192.168.1.20] "
          "csMACAddress=[]"},
         true},
        {{0x01, 0x80, 0x00, 0x00},
         false,
         {"ERR. #022 - Packet Rejected - Unsupported message type - Len=[4]" + from},
         true},
        {{0x01, 0x00, 0x20, 0x05, 0x0F},
         true,
         {"ERR. #026 - Packet Rejected - Unsupported apdu_type=[2] - Len=[5]" + from},
         true},
        {{0x01, 0x00, 0x30, 0x05, 0x0F, 0x0C},
         true,
         {"ERR. #023 - Packet Rejected - Un Supported apdu_service_choice=[0x0F] - Invoke ID=[5] "
          "Len=[6]" +
          from},
         true},
        {{0x01, 0x00, 0x30, 0x05, 0x0C, 0x0C, 0x02},
         true,
         {"ERR. #024 - Packet Rejected - Can not extract the Object Identifier from packet. "
          "Invoke ID=[5] Len=[7]" +
          from},
         true},
        {Concat({{0x01, 0x00, 0x30, 0x05, 0x0C}, kDeviceObject1234, {0x19, 0x4D}}),
         false,
         {"FYI. #002 - Can not find the referenced BACnet device via the invoke ID in this "
          "message. Message Droped"},
         true},
        {Concat({{0x01, 0x00, 0x30, 0x05, 0x0E}, kDeviceObject1234, {0x29, 0x4D}}),
         true,
         {"ERR. #025 - Packet Rejected - Can not find opening tag for the property list. Service "
          "Choice=[14] Len=[12]" +
          from},
         true,
         kRequestReadPropertyMultiple,
         kAskAll},
        {Concat(
             {{0x01, 0x00, 0x30, 0x05, 0x0C}, kDeviceObject1234, {0x19, 0x4C, 0x3E, 0x21, 0x01}}),
         true,
         {"ERR. #020 - Packet rejected - Maformed or unknown read property packet. Invoke_id=[5] "
          "service_choice=[12] Len=[15] IP Address=[192.168.1.20] csMACAddress=[]"},
         true},
        {{0x01, 0x00, 0x50, 0x05, 0x0C, 0x91, 0x02, 0x91, 0x20},
         true,
         {"BACnet Error. csErrorMessage=[", "ERR. $048 - Unknown property"},
         false},
        {{0x01, 0x00, 0x50, 0x05, 0x0C, 0x91, 0x01, 0x91, 0x1F},
         true,
         {"ERR. #049 - Unknown object"},
         false},
        {{0x01, 0x00, 0x60, 0x05, 0x09},
         true,
         {"ERR. #013 - Packet Rejected sent by device. Reject_reason=[0x09] (",
          ") invoke_id=[0x05]"},
         false},
        {{0x01, 0x00, 0x71, 0x05, 0x01},
         true,
         {"ERR. #014 - Packet Abort sent by device. Abort Reason=[",
          "] Device: ID=[1234] MAC=[00:00:00:00:00:00]"},
         false},
        {{0x01, 0x00, 0x71, 0x05}, true, {"ERR. #047 - Incompleat APDU Abort message"}, false},
    };
    // One device record serves every case.
    CBACnetDevice* pDevice = Device1234();
    for (const Case& c : cases) {
        // Each case runs with and without PacketDebug.
        for (bool bPacketDebug : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << c.texts[0] << (bPacketDebug ? "" : ", PacketDebug off"));
            g_Options.PacketDebug = bPacketDebug;
            // Freeing id 5 first keeps a slot from one pass out of the next; setting cNextInvokeID
            // makes the allocation return 5.
            engine.m_InvokeTable.ReleaseInvokeId(5);
            if (c.bSlot) {
                engine.m_InvokeTable.cNextInvokeID = 5;
                ASSERT_EQ(Outstanding(pDevice, c.iKind, c.asked), 5);
            }
            DebugLogCapture log;
            Receive(c.npdu);
            // Debug-only texts appear only with PacketDebug on; Error, Reject and Abort texts
            // appear either way.
            const bool bWritten = bPacketDebug || !c.bDebugOnly;
            for (const std::string& text : c.texts) {
                EXPECT_EQ(log.Contains(text), bWritten) << text << "\n" << log.Text();
            }
        }
    }
}

}  // namespace

// The engine records what it learns; a window only shows it.
TEST(EngineWithoutWindow, RecordsDevicesElementsAndValues) {
    ResetOptionsForEngineTest();
    CScriptedEngine engine;
    // An engine with no window attached: everything is checked on its records alone.
    ASSERT_FALSE(engine.HasWindow());
    auto receive = [&](const Octets& npdu) {
        engine.ProcessPacket2(NetworkType::kIP, npdu.data(), static_cast<int>(npdu.size()),
                              kDeviceIP, nullptr);
    };
    receive(kIAm1234);
    CBACnetDevice* pDevice = engine.m_DeviceList.FindDevice(1234, 0, NetworkType::kIP);
    ASSERT_NE(pDevice, nullptr);

    // The object list holds AI 1 and schedule 1 (0x04400001); only AI 1 becomes an element.
    uint8_t id = engine.m_InvokeTable.AllocateInvokeId(pDevice, kRequestReadProperty, nullptr,
                                                       kAskObjectList);
    receive(ComplexAck(id, 0x0C,
                       Concat({kDeviceObject1234,
                               {0x19, 0x4C, 0x3E, 0xC4, 0x00, 0x00, 0x00, 0x01, 0xC4, 0x04, 0x40,
                                0x00, 0x01, 0x3F}})));
    ASSERT_EQ(pDevice->vElements.size(), 1u);  // AI 1; a schedule is no element
    CBACnetElement* pElement = pDevice->vElements[0].get();

    // The slot names the element, so the object name is stored on it.
    id = engine.m_InvokeTable.AllocateInvokeId(pDevice, kRequestReadProperty, pElement, {0, 1, 77});
    receive(ComplexAck(
        id, 0x0C, Concat({kAnalogInput1, {0x19, 0x4D, 0x3E, 0x75, 0x03, 0x00, 'T', '1', 0x3F}})));
    EXPECT_EQ(pElement->sObjectName, "T1");
    // No element for the device object: the name goes to the device record.
    id = engine.m_InvokeTable.AllocateInvokeId(pDevice, kRequestReadProperty, nullptr, kAskName);
    receive(ComplexAck(
        id, 0x0C,
        Concat({kDeviceObject1234, {0x19, 0x4D, 0x3E, 0x75, 0x04, 0x00, 'A', 'H', 'U', 0x3F}})));
    EXPECT_EQ(pDevice->sDeviceName, "AHU");
}

// A value read for a record of another list (the monitor table's points) is
// stored there; the device list gets the device it is shown under.
TEST(EngineWithoutWindow, RecordsTheDeviceOfAPointsListValue) {
    ResetOptionsForEngineTest();
    CScriptedEngine engine;
    // A separate list that stands in for the monitor table's points list.
    CBACnetDeviceList points;
    CBACnetDevice* pPoint =
        points.RecordDevice(1234, 0, NetworkType::kIP, kDeviceIP, nullptr, nullptr, 0);
    CBACnetElement* pElement = CBACnetDeviceList::RecordElement(pPoint, 0, 1);
    ASSERT_NE(pElement, nullptr);

    uint8_t id =
        engine.m_InvokeTable.AllocateInvokeId(pPoint, kRequestReadProperty, pElement, {0, 1, 77});
    Octets npdu = ComplexAck(
        id, 0x0C, Concat({kAnalogInput1, {0x19, 0x4D, 0x3E, 0x75, 0x03, 0x00, 'T', '1', 0x3F}}));
    engine.ProcessPacket2(NetworkType::kIP, npdu.data(), static_cast<int>(npdu.size()), kDeviceIP,
                          nullptr);
    // The value lands on the points list's element the slot named.
    EXPECT_EQ(pElement->sObjectName, "T1");
    CBACnetDevice* pListed = engine.m_DeviceList.FindDevice(1234, 0, NetworkType::kIP);
    ASSERT_NE(pListed, nullptr);
    // The engine's own list gets a separate record of the same device, at the sender's address.
    EXPECT_NE(pListed, pPoint);
    EXPECT_EQ(0, memcmp(pListed->cIPAddress, kDeviceIP, 4));
    // Empties the invoke table before points goes away, so no slot is left naming its records.
    engine.m_InvokeTable.ReleaseAll();
}
