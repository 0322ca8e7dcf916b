// The engine's side of the MS/TP node: connecting through the settings, the
// receive queue drained by the poll, and NPDUs handed to the node's send queue.
// The serial port is a pseudo-terminal; nothing here touches a network.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/stopwatch.h"
#include "links/mstp_receive_queue.h"
#include "links/mstp_stack.h"
#include "links_fixture.h"
#include "testsupport/pty.h"

namespace {

constexpr int kTestPort = 41;

class MSTPHandOver : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_Pty.path.empty());
        ResetOptionsAllOff();
        g_Options.bEnabledBACnetMSTP = true;
        g_Options.MSTP_comm_port = kTestPort;
        g_Options.MSTP_baud = 38400;
        g_Options.MSTP_mac_address = 5;
        g_Options.lCheckForResponseTime = 10;
        g_MSTPReceiveQueue.Clear();
        engine.AttachWindow(&window);
    }
    void TearDown() override {
        g_MSTPStack.Disconnect();
        g_MSTPReceiveQueue.Clear();
        ResetOptionsAllOff();
    }

    PtyPort m_Pty{kTestPort};
    RecordingWindow window;
    RecordingEngine engine;
};

}  // namespace

TEST_F(MSTPHandOver, UnchangedSettingsKeepTheNodeAndChangedOnesReconnect) {
    engine.OpenMSTP();
    ASSERT_TRUE(g_MSTPStack.bConnected);
    EXPECT_EQ(window.timers, (std::vector<std::pair<int, int>>{{kReceivePollTimer, 10}}));

    g_MSTPReceiveQueue.Push(kIAm.data(), 16, 9);
    engine.OpenMSTP();  // nothing changed: kept, queue untouched
    EXPECT_TRUE(g_MSTPStack.bConnected);
    EXPECT_EQ(g_MSTPReceiveQueue.Size(), 1u);
    EXPECT_EQ(window.timers.size(), 1u);

    g_Options.MSTP_mac_address = 6;
    engine.OpenMSTP();  // reconnected: the old connection's records are gone
    EXPECT_TRUE(g_MSTPStack.bConnected);
    EXPECT_EQ(g_MSTPStack.TS, 6);
    EXPECT_TRUE(g_MSTPReceiveQueue.Empty());
    EXPECT_EQ(window.timers.size(), 2u);

    g_Options.bEnabledBACnetMSTP = false;
    engine.OpenMSTP();
    EXPECT_FALSE(g_MSTPStack.bConnected);
    EXPECT_TRUE(window.fyi.empty());
}

TEST_F(MSTPHandOver, PortThatCannotOpenShowsTheForcedFYIAndSwitchesMSTPOff) {
    g_Options.MSTP_comm_port = 0;  // no device
    engine.OpenMSTP();
    EXPECT_FALSE(g_MSTPStack.bConnected);
    EXPECT_FALSE(g_Options.bEnabledBACnetMSTP);
    EXPECT_EQ(window.fyi, (std::vector<std::pair<int, bool>>{{334, true}}));
    EXPECT_TRUE(window.timers.empty());
    engine.OpenMSTP();  // only disconnects now
    EXPECT_EQ(window.fyi.size(), 1u);
}

// The port is fine but this system is a master node: a station address of 128
// or more is refused with its real reason, not with the port's message.
TEST_F(MSTPHandOver, StationAboveTheMasterAddressesTellsTheRealReason) {
    for (int iStation : {128, 254}) {
        SCOPED_TRACE(iStation);
        window = RecordingWindow();
        window.iBoxAnswer = -1;  // "Change options"
        g_Options.bEnabledBACnetMSTP = true;
        g_Options.MSTP_mac_address = static_cast<uint8_t>(iStation);
        engine.OpenMSTP();
        EXPECT_FALSE(g_MSTPStack.bConnected);
        EXPECT_FALSE(g_Options.bEnabledBACnetMSTP);
        EXPECT_TRUE(window.fyi.empty());
        ASSERT_EQ(window.boxes.size(), 1u);
        const std::string& text = window.boxes[0].sMessage;
        EXPECT_NE(text.find("is " + std::to_string(iStation) + "."), std::string::npos) << text;
        EXPECT_NE(text.find("between 0 and 127"), std::string::npos) << text;
        EXPECT_EQ(window.settingsPages, std::vector<int>{8});
    }
}

TEST_F(MSTPHandOver, PollHandsQueuedRecordsOnInOrderWithAFullSourceAddress) {
    engine.OpenMSTP();
    ASSERT_TRUE(g_MSTPStack.bConnected);
    Bytes large(510, 0x01);
    large[509] = 0x7E;
    COstrelEngine::mstp_stack_call_back(kIAm.data(), 16, 9);
    COstrelEngine::mstp_stack_call_back(large.data(), 510, 10);
    COstrelEngine::mstp_stack_call_back(kWhoIs.data(), 8, 11);
    EXPECT_EQ(engine.ReceivePackets(), 3);
    ASSERT_EQ(engine.packets.size(), 3u);
    EXPECT_EQ(engine.packets[0].npdu, kIAm);
    EXPECT_EQ(engine.packets[1].npdu, large);
    EXPECT_EQ(engine.packets[2].npdu, kWhoIs);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(engine.packets[i].iNetworkType, NetworkType::kMSTP);
        EXPECT_TRUE(engine.packets[i].sourceIP.empty());
        EXPECT_EQ(engine.packets[i].sourceMAC, (Bytes{static_cast<uint8_t>(9 + i), 0, 0, 0, 0, 0}));
    }
}

// The response wait's pause sleeps while the queue is empty, ends when the
// node queues a record, and sleeps again once the poll has taken it.
TEST_F(MSTPHandOver, WaitForInputWakesOnAQueuedRecordOnly) {
    engine.OpenMSTP();
    ASSERT_TRUE(g_MSTPStack.bConnected);
    auto waitedMs = [&](int iMs) {
        const int64_t iStart = SteadyClockNs();
        engine.WaitForInput(iMs);
        return (SteadyClockNs() - iStart) / 1000000;
    };
    EXPECT_GE(waitedMs(50), 49);
    std::thread node([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        COstrelEngine::mstp_stack_call_back(kIAm.data(), 16, 9);
    });
    EXPECT_LT(waitedMs(20000), 10000);
    node.join();
    EXPECT_EQ(engine.ReceivePackets(), 1);
    EXPECT_GE(waitedMs(50), 49);
}

TEST_F(MSTPHandOver, RecordsWaitWhileMSTPIsSwitchedOff) {
    engine.OpenMSTP();
    COstrelEngine::mstp_stack_call_back(kIAm.data(), 16, 9);
    g_Options.bEnabledBACnetMSTP = false;
    EXPECT_EQ(engine.ReceivePackets(), 0);
    g_Options.bEnabledBACnetMSTP = true;
    EXPECT_EQ(engine.ReceivePackets(), 1);
}

TEST_F(MSTPHandOver, NPDUForAnMSTPDeviceGoesToTheNodesSendQueue) {
    // Connected without its worker, so that the queue can be read safely here.
    ASSERT_TRUE(
        g_MSTPStack.ConnectInline(&COstrelEngine::mstp_stack_call_back, kTestPort, 38400, 5));
    CBACnetDevice device;
    device.iNetworkType = NetworkType::kMSTP;
    device.cMACAddress[0] = 7;
    g_Options.iPollDelay = 0;
    EXPECT_TRUE(engine.SendPayload(&device, kWhoIs.data(), 8));
    EXPECT_EQ(g_MSTPStack.SendQueue[0].cMACAddress, 7);
    EXPECT_EQ(Bytes(g_MSTPStack.SendQueue[0].cData, g_MSTPStack.SendQueue[0].cData + 8), kWhoIs);
    // A broadcast goes to station 255; with MS/TP switched off it finds no link.
    EXPECT_TRUE(engine.SendPayload(nullptr, kIAm.data(), 16));
    EXPECT_EQ(g_MSTPStack.SendQueue[1].cMACAddress, 255);
    g_Options.bEnabledBACnetMSTP = false;
    EXPECT_FALSE(engine.SendPayload(nullptr, kIAm.data(), 16));
    // The node refuses more than 510 octets; MS/TP still counts as taken.
    g_Options.bEnabledBACnetMSTP = true;
    Bytes large(511, 0x01);
    EXPECT_TRUE(engine.SendPayload(&device, large.data(), 511));
    EXPECT_EQ(g_MSTPStack.SendQueue[2].iLength, 0);
}
