#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>

#include "links/link_frames.h"
#include "links/mstp_receive_queue.h"
#include "links_fixture.h"

namespace {

Bytes IAmDatagram() {
    return Cat({{0x81, 0x0B, 0x00, static_cast<uint8_t>(4 + kIAm.size())}, kIAm});
}

}  // namespace

class ReceivePoll : public LinksNetnsTest {
protected:
    Bytes IAmFrame(uint16_t port = 47808) {
        const uint8_t broadcastIP[4] = {255, 255, 255, 255};
        const uint8_t broadcastMAC[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        return BuildUDPFrame(broadcastMAC, rig.B().cMACAddress, rig.B().cIPAddress, broadcastIP,
                             47808, port, IAmDatagram());
    }
    Bytes EthIAm() {
        Bytes frame(60, 0);
        const uint8_t destination[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        int n = BuildEthernetFrame(destination, rig.B().cMACAddress, kIAm.data(),
                                   static_cast<int>(kIAm.size()), frame.data());
        frame.resize(static_cast<size_t>(n));
        return frame;
    }
};

TEST_F(ReceivePoll, IAmFromTheFarSideReachesProcessingOnBothLinks) {
    engine->OpenBACnetEthernet();
    ASSERT_NE(engine->m_pCapture, nullptr);
    // A real datagram from a UDP socket on side B, and a raw 802.3 frame.
    {
        CNetnsScope inB(rig.B().csNamespace);
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        int on = 1;
        setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(47808);
        to.sin_addr.s_addr = inet_addr("198.51.100.255");
        Bytes datagram = IAmDatagram();
        ASSERT_EQ(sendto(s, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
                         sizeof to),
                  static_cast<ssize_t>(datagram.size()));
        close(s);
    }
    ASSERT_TRUE(far.Send(EthIAm()));
    // Virtual links and software devices send short frames unpadded: 34 octets.
    Bytes unpadded = EthIAm();
    unpadded.resize(17 + kIAm.size());
    ASSERT_TRUE(far.Send(unpadded));
    PollFor(3);
    ASSERT_EQ(engine->packets.size(), 3u);
    EXPECT_EQ(engine->packets[2].npdu, kIAm);
    const ProcessedPacket& ip = engine->packets[0];
    EXPECT_EQ(ip.iNetworkType, NetworkType::kIP);
    EXPECT_EQ(ip.npdu, kIAm);
    EXPECT_EQ(ip.sourceIP, Bytes(rig.B().cIPAddress, rig.B().cIPAddress + 4));
    EXPECT_EQ(ip.sourceMAC, Bytes(rig.B().cMACAddress, rig.B().cMACAddress + 6));
    const ProcessedPacket& eth = engine->packets[1];
    EXPECT_EQ(eth.iNetworkType, NetworkType::kEthernet);
    EXPECT_EQ(eth.npdu, kIAm);
    EXPECT_TRUE(eth.sourceIP.empty());
    EXPECT_EQ(eth.sourceMAC, Bytes(rig.B().cMACAddress, rig.B().cMACAddress + 6));
}

TEST_F(ReceivePoll, OnlyTheActiveLinksAreRead) {
    g_Options.bEnabledBACnetEth = false;
    engine->OpenBACnetIP();
    ASSERT_TRUE(far.Send(EthIAm()));
    ASSERT_TRUE(far.Send(IAmFrame(47809)));  // another port
    ASSERT_TRUE(far.Send(IAmFrame()));
    PollFor(1);
    usleep(20000);
    engine->ReceivePackets();
    ASSERT_EQ(engine->packets.size(), 1u);
    EXPECT_EQ(engine->packets[0].iNetworkType, NetworkType::kIP);
}

TEST_F(ReceivePoll, MalformedAndTruncatedFramesAreDroppedWithoutHarm) {
    engine->OpenBACnetEthernet();
    std::vector<Bytes> bad;
    Bytes frame = IAmFrame();
    bad.push_back(Bytes(frame.begin(), frame.begin() + 40));  // cut inside the UDP header
    Bytes udpTooLong = frame;
    udpTooLong[14 + 20 + 5] = 0xF0;
    bad.push_back(udpTooLong);
    Bytes fragment = frame;
    fragment[14 + 6] = 0x20;  // more fragments
    bad.push_back(fragment);
    Bytes badIHL = frame;
    badIHL[14] = 0x4F;
    bad.push_back(badIHL);
    Bytes eth = EthIAm();
    Bytes ethTooLong = eth;
    ethTooLong[13] = 0xFF;
    bad.push_back(ethTooLong);
    bad.push_back(Bytes(eth.begin(), eth.begin() + 16));  // shorter than the LLC header
    for (const Bytes& b : bad) {
        ASSERT_TRUE(far.Send(b));
    }
    ASSERT_TRUE(far.Send(eth));  // a good frame after them is still read
    PollFor(1);
    usleep(20000);
    engine->ReceivePackets();
    ASSERT_EQ(engine->packets.size(), 1u);
    EXPECT_EQ(engine->packets[0].iNetworkType, NetworkType::kEthernet);
    EXPECT_EQ(engine->packets[0].npdu, kIAm);
}

TEST_F(ReceivePoll, ReturnsWithinMillisecondsWhenNothingArrives) {
    engine->OpenBACnetEthernet();
    engine->ReceivePackets();  // whatever arrived while opening
    std::vector<std::chrono::steady_clock::duration> times;
    for (int i = 0; i < 51; i++) {
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(engine->ReceivePackets(), 0);
        times.push_back(std::chrono::steady_clock::now() - start);
    }
    // The longest allows for a busy machine preempting the test now and then; the
    // time of one quiet poll is a figure of bench_links (BM_ReceivePollQuiet).
    EXPECT_LT(*std::max_element(times.begin(), times.end()), std::chrono::milliseconds(100));
}

TEST_F(ReceivePoll, ClosingTheAdapterInsideProcessingEndsTheLoopSafely) {
    engine->OpenBACnetEthernet();
    for (int i = 0; i < 5; i++) {
        ASSERT_TRUE(far.Send(EthIAm()));
    }
    usleep(50000);
    // Processing shows a box whose events re-open the links: the adapter the loop
    // read from is closed under it.
    int iReopens = 0;
    engine->onPacket = [&] {
        if (iReopens++ == 0) {
            engine->CloseCapture();
        }
    };
    EXPECT_EQ(engine->ReceivePackets(), 1);
    EXPECT_EQ(engine->m_pCapture, nullptr);

    engine->OpenBACnetEthernet();
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(far.Send(EthIAm()));
    }
    usleep(50000);
    // Re-opened inside a yield: the loop goes on with the new handle.
    window.onYield = [&] {
        window.onYield = nullptr;
        engine->CloseCapture();
        engine->OpenBACnetEthernet();
    };
    engine->onPacket = nullptr;
    engine->packets.clear();
    engine->ReceivePackets();
    EXPECT_GE(engine->packets.size(), 1u);
    for (const ProcessedPacket& p : engine->packets) {
        EXPECT_EQ(p.npdu, kIAm);
    }
}

TEST_F(ReceivePoll, ClosingFlagOrPauseReadsNothing) {
    engine->OpenBACnetEthernet();
    ASSERT_TRUE(far.Send(EthIAm()));
    usleep(20000);
    engine->m_bClosing = true;
    EXPECT_EQ(engine->ReceivePackets(), 0);
    engine->m_bClosing = false;
    g_Options.bReceivePaused = true;
    EXPECT_EQ(engine->ReceivePackets(), 0);
    g_Options.bReceivePaused = false;
    EXPECT_EQ(engine->ReceivePackets(), 1);
}

TEST_F(ReceivePoll, ClosingSetByADispatchEndsTheLoop) {
    engine->OpenBACnetEthernet();
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(far.Send(EthIAm()));
    }
    usleep(30000);
    window.onYield = [&] { engine->m_bClosing = true; };
    EXPECT_EQ(engine->ReceivePackets(), 1);
}

// No frame is dropped for its source. (The 802.3 frame is not delivered back to
// the capture handle that sent it; the datagram of the UDP socket is.)
TEST_F(ReceivePoll, DatagramsThisSideSentAreHandedOnLikeAnyOther) {
    engine->OpenBACnetEthernet();
    ASSERT_NE(engine->m_pCapture, nullptr);
    engine->ReceivePackets();  // whatever arrived while opening
    engine->packets.clear();
    ASSERT_TRUE(engine->SendPayload(nullptr, kWhoIs.data(), static_cast<int>(kWhoIs.size())));
    PollFor(1);
    ASSERT_EQ(engine->packets.size(), 1u);
    EXPECT_EQ(engine->packets[0].iNetworkType, NetworkType::kIP);
    EXPECT_EQ(engine->packets[0].npdu, kWhoIs);
    EXPECT_EQ(engine->packets[0].sourceIP, Bytes(rig.A().cIPAddress, rig.A().cIPAddress + 4));
    EXPECT_EQ(engine->packets[0].sourceMAC, Bytes(rig.A().cMACAddress, rig.A().cMACAddress + 6));
}
