#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "links/capture_adapter.h"
#include "links/mstp_receive_queue.h"
#include "links/mstp_stack.h"
#include "links_fixture.h"
#include "testsupport/pty.h"

using LinkOpening = LinksNetnsTest;

TEST_F(LinkOpening, BothLinksOpenTheAdapterOnceWithItsOwnAddresses) {
    engine->OnSelectNetworkDevice();
    ASSERT_NE(engine->m_pCapture, nullptr);
    EXPECT_EQ(Bytes(g_Options.cOwnIPAddress, g_Options.cOwnIPAddress + 4),
              Bytes(rig.A().cIPAddress, rig.A().cIPAddress + 4));
    EXPECT_EQ(Bytes(g_Options.cOwnMACAddress, g_Options.cOwnMACAddress + 6),
              Bytes(rig.A().cMACAddress, rig.A().cMACAddress + 6));
    // The Ethernet opener opened it and armed the poll timer; the BACnet/IP opener left it.
    EXPECT_EQ(window.timers, (std::vector<std::pair<int, int>>{{kReceivePollTimer, 10}}));
    EXPECT_FALSE(engine->m_pUDPSocket->IsOpen());
    EXPECT_TRUE(window.fyi.empty());
}

TEST_F(LinkOpening, BACnetIPAloneReopensTheAdapterAndOpensTheSocketOnBroadcast) {
    engine->OpenBACnetEthernet();
    pcap_t* first = engine->m_pCapture;
    ASSERT_NE(first, nullptr);
    g_Options.bEnabledBACnetEth = false;
    engine->OpenBACnetEthernet();  // the other link needs it: unchanged
    EXPECT_EQ(engine->m_pCapture, first);
    engine->OpenBACnetIP();  // the other link is off: reopened
    EXPECT_NE(engine->m_pCapture, nullptr);
    EXPECT_TRUE(engine->m_pUDPSocket->IsOpen());
    EXPECT_EQ(engine->m_pUDPSocket->GetRemoteAddress(), "255.255.255.255");
    EXPECT_EQ(window.timers.size(), 2u);
}

TEST_F(LinkOpening, BothSwitchesOffOrNoAdapterNameClosesTheAdapter) {
    engine->OpenBACnetEthernet();
    ASSERT_NE(engine->m_pCapture, nullptr);
    g_Options.bEnabledBACnetEth = false;
    g_Options.bEnabledBACnetIP = false;
    engine->OpenBACnetIP();
    EXPECT_EQ(engine->m_pCapture, nullptr);

    g_Options.bEnabledBACnetEth = true;
    engine->OpenBACnetEthernet();
    ASSERT_NE(engine->m_pCapture, nullptr);
    g_Options.csSelectedDeviceName.clear();
    engine->OpenBACnetEthernet();
    EXPECT_EQ(engine->m_pCapture, nullptr);
}

TEST_F(LinkOpening, UnknownAdapterShowsTheForcedFYIAndForgetsTheName) {
    g_Options.csSelectedDeviceName = "rpcap://no-such-adapter";
    engine->OnSelectNetworkDevice();
    EXPECT_EQ(engine->m_pCapture, nullptr);
    EXPECT_TRUE(g_Options.csSelectedDeviceName.empty());
    // Shown once: the BACnet/IP opener then stops at the empty name.
    EXPECT_EQ(window.fyi, (std::vector<std::pair<int, bool>>{{332, true}}));
    EXPECT_TRUE(window.timers.empty());
    EXPECT_NE(ReadDebugLog().find("ERR. #007 - Can not open network device "
                                  "csSelectedDeviceName=[rpcap://no-such-adapter] errbuf=["),
              std::string::npos);
}

TEST_F(LinkOpening, AdapterListShowsTheTestAdapterWithItsFirstIPv4Address) {
    // A second address listed after the first does not replace it.
    ASSERT_TRUE(RunCommand({"ip", "addr", "add", "198.51.100.7/24", "dev", rig.A().csInterface}));
    std::vector<CaptureAdapterInfo> adapters;
    std::string csError;
    ASSERT_TRUE(ListCaptureAdapters(adapters, csError)) << csError;
    bool bFound = false;
    for (const CaptureAdapterInfo& adapter : adapters) {
        EXPECT_NE(StripRpcapPrefix(adapter.csName), "any");
        EXPECT_EQ(adapter.csName.rfind("rpcap://nflog", 0), std::string::npos);
        if (adapter.csName == "rpcap://" + rig.A().csInterface) {
            bFound = true;
            EXPECT_EQ(adapter.csIPAddress, rig.A().csAddress);
        }
    }
    EXPECT_TRUE(bFound);
}

TEST_F(LinkOpening, AdapterWithoutIPv4GivesOwnAddressZero) {
    ASSERT_TRUE(RunCommand({"ip", "addr", "flush", "dev", rig.A().csInterface}));
    g_Options.cOwnIPAddress[0] = 9;
    engine->OpenBACnetEthernet();
    ASSERT_NE(engine->m_pCapture, nullptr);
    EXPECT_EQ(Bytes(g_Options.cOwnIPAddress, g_Options.cOwnIPAddress + 4), Bytes(4, 0));
}

TEST_F(LinkOpening, SocketThatCannotBindIsLoggedAndTheLinkStillOpens) {
    // A socket on the BACnet port without address reuse keeps the link's socket from binding.
    int other = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(47808);
    ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    g_Options.bEnabledBACnetEth = false;
    engine->OpenBACnetIP();
    close(other);
    EXPECT_NE(engine->m_pCapture, nullptr);
    EXPECT_FALSE(engine->m_pUDPSocket->IsOpen());
    EXPECT_EQ(window.timers, (std::vector<std::pair<int, int>>{{kReceivePollTimer, 10}}));
    EXPECT_TRUE(window.fyi.empty());
    EXPECT_NE(ReadDebugLog().find("ERR. #046 - Can not open socket for UDP connection, port 47808"),
              std::string::npos);
}

// A program started from the window (the browser) must not inherit the links'
// sockets: it would keep the BACnet port bound and hold a capture socket.
TEST_F(LinkOpening, LinkSocketsAreNotInheritedByStartedPrograms) {
    g_Options.bEnabledBACnetEth = false;
    engine->OpenBACnetIP();
    ASSERT_NE(engine->m_pCapture, nullptr);
    ASSERT_TRUE(engine->m_pUDPSocket->IsOpen());
    int iCapture = pcap_get_selectable_fd(engine->m_pCapture);
    ASSERT_GE(iCapture, 0);
    EXPECT_NE(fcntl(iCapture, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_NE(fcntl(engine->m_pUDPSocket->GetDescriptor(), F_GETFD) & FD_CLOEXEC, 0);
}

// The receive poll runs while any link is open: an opener that fails does not
// stop it for the link that is open, or MS/TP frames would only be read inside
// waits and the queue could overflow.
TEST_F(LinkOpening, AFailingOpenerKeepsTheReceivePollForTheOpenLink) {
    PtyPort pty(44);
    ASSERT_FALSE(pty.path.empty());
    g_Options.MSTP_comm_port = 44;
    g_Options.MSTP_baud = 38400;
    g_Options.MSTP_mac_address = 5;
    g_Options.bEnabledBACnetMSTP = true;

    // MS/TP connected, then the capture adapter fails to open.
    engine->OpenMSTP();
    ASSERT_TRUE(g_MSTPStack.bConnected);
    g_Options.csSelectedDeviceName = "rpcap://no-such-adapter";
    engine->OpenBACnetEthernet();
    ASSERT_EQ(engine->m_pCapture, nullptr);
    EXPECT_EQ(window.running.count(kReceivePollTimer), 1u);

    // The capture adapter open, then the serial port fails to open.
    g_Options.csSelectedDeviceName = "rpcap://" + rig.A().csInterface;
    engine->OpenBACnetEthernet();
    ASSERT_NE(engine->m_pCapture, nullptr);
    g_Options.MSTP_comm_port = 0;  // no device
    engine->OpenMSTP();
    EXPECT_FALSE(g_MSTPStack.bConnected);
    EXPECT_EQ(window.running.count(kReceivePollTimer), 1u);

    g_MSTPStack.Disconnect();
    g_MSTPReceiveQueue.Clear();
}
