/*
 * Checks what the send path puts on the wire. A test calls SendPayload or SendNPDU on side A, the
 * raw port on side B collects what arrives, and IsBACnetIPFrame and IsLLCFrame sort those frames
 * by link. The frames are then compared byte by byte and run through tshark. RecordingEngine
 * records pauses instead of sleeping, so a test can count them. MS/TP nodes are connected inline,
 * without a worker, so their send queue can be read directly.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "links/link_frames.h"
#include "links/mstp_stack.h"
#include "links_fixture.h"
#include "testsupport/pty.h"
#include "testsupport/tshark_check.h"

namespace {

// The frames that side B received, decoded by tshark: no malformed frame, no
// error-level expert item, and the BACnet layers that the frame should carry.
void ExpectCleanTsharkDecode(const std::vector<Bytes>& frames, const std::string& csProtocol) {
    char path[] = "/tmp/ostrel-links-XXXXXX.pcap";
    // The suffix length of 5 keeps ".pcap" at the end while the six X's are replaced. The
    // descriptor is closed at once because WritePcapFile writes the file by its path.
    int fd = mkstemps(path, 5);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(WritePcapFile(path, frames));
    TsharkDecode decode = DecodeWithTshark(path);
    // The file is removed before any assertion runs, so a failing check leaves no file in /tmp.
    unlink(path);
    ASSERT_TRUE(decode.bRan) << "tshark did not run";
    // tshark gives one protocol line per frame, so a different count means a frame was lost or
    // split in decoding.
    ASSERT_EQ(decode.protocols.size(), frames.size());
    for (const std::string& protocols : decode.protocols) {
        EXPECT_NE(protocols.find(csProtocol), std::string::npos) << protocols;
    }
    // An empty problem text means tshark reported no malformed frame and no error-level expert
    // item.
    EXPECT_EQ(decode.csProblems, "");
}

// A UDP socket on the BACnet port that allows no address reuse: the link's own
// socket cannot bind beside it. Closed with the scope.
class PortTaker {
public:
    explicit PortTaker(uint16_t iPort) : m_Socket(socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(iPort);
        // No address-reuse option is set and the address is any local one. Any later bind to the
        // same port fails while this socket lives. bBound keeps the result so the test can assert
        // that the port was actually taken.
        bBound = bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~PortTaker() { close(m_Socket); }
    bool bBound = false;

private:
    int m_Socket;
};

}  // namespace

using SendPath = LinksNetnsTest;

TEST_F(SendPath, WhoIsLeavesOnceOnEachLinkFollowedByOnePause) {
    // MS/TP on a pseudo-terminal, its node connected without a worker so that its
    // send queue can be read here.
    PtyPort pty(42);
    ASSERT_FALSE(pty.path.empty());
    // Port 42 matches the PtyPort above, and station 1 makes this node a master.
    ASSERT_TRUE(g_MSTPStack.ConnectInline(&COstrelEngine::mstp_stack_call_back, 42, 38400, 1));
    g_Options.bEnabledBACnetMSTP = true;
    engine->OpenBACnetEthernet();
    ASSERT_NE(engine->m_pCapture, nullptr);
    // With a delay of 100 and three links taking the broadcast, the recorded pauses are just
    // {100}: the send pauses once, not once per link.
    g_Options.iPollDelay = 100;
    ASSERT_TRUE(engine->SendPayload(nullptr, kWhoIs.data(), static_cast<int>(kWhoIs.size())));
    EXPECT_EQ(engine->pauses, std::vector<int>{100});
    // A broadcast goes to station 255. An empty second slot shows that exactly one record was
    // queued.
    EXPECT_EQ(g_MSTPStack.SendQueue[0].cMACAddress, 255);
    EXPECT_EQ(Bytes(g_MSTPStack.SendQueue[0].cData, g_MSTPStack.SendQueue[0].cData + 8), kWhoIs);
    EXPECT_EQ(g_MSTPStack.SendQueue[1].iLength, 0);
    g_MSTPStack.Disconnect();

    std::vector<Bytes> ip, eth;
    for (const Bytes& frame : far.ReceiveAll(300)) {
        if (IsBACnetIPFrame(frame)) {
            ip.push_back(frame);
        } else if (IsLLCFrame(frame)) {
            eth.push_back(frame);
        }
    }
    EXPECT_EQ(eth.size(), 1u);
    ASSERT_EQ(ip.size(), 1u);
    // Offsets in the IPv4 frame: the Ethernet header is 14 octets and the IPv4 header is 20. The
    // source address is at 26–29, the destination at 30–33, and the UDP payload starts at 42,
    // after the 8-octet UDP header.
    const Bytes& d = ip[0];
    EXPECT_EQ(Bytes(d.begin(), d.begin() + 6), Bytes(6, 0xFF));
    EXPECT_EQ(Bytes(d.begin() + 6, d.begin() + 12),
              Bytes(rig.A().cMACAddress, rig.A().cMACAddress + 6));
    EXPECT_EQ(Bytes(d.begin() + 26, d.begin() + 30),
              Bytes(rig.A().cIPAddress, rig.A().cIPAddress + 4));
    EXPECT_EQ(Bytes(d.begin() + 30, d.begin() + 34), Bytes(4, 0xFF));
    Bytes udpPayload(d.begin() + 42, d.end());
    // The BVLC header is 0x81, then function 0x0B (original broadcast), then a length of 0x000C,
    // which is 12 = 4 header octets + 8 NPDU octets.
    EXPECT_EQ(udpPayload, Cat({{0x81, 0x0B, 0x00, 0x0C}, kWhoIs}));
    ExpectCleanTsharkDecode(ip, "bvlc:bacnet:bacapp");
}

TEST_F(SendPath, WhoIsOnEthernetIsAPadded8023FrameWithLLC) {
    engine->OpenBACnetEthernet();
    ASSERT_TRUE(engine->SendPayload(nullptr, kWhoIs.data(), static_cast<int>(kWhoIs.size())));
    std::vector<Bytes> eth = FarFrames(IsLLCFrame);
    ASSERT_EQ(eth.size(), 1u);
    // The 802.3 length field is 0x000B, which is 11 = 3 LLC octets + 8 NPDU octets. That makes
    // 14+3+8 = 25 octets, zero-padded to the 60-octet minimum.
    Bytes expected = Cat({Bytes(6, 0xFF),
                          Bytes(rig.A().cMACAddress, rig.A().cMACAddress + 6),
                          {0x00, 0x0B, 0x82, 0x82, 0x03},
                          kWhoIs});
    expected.resize(60, 0);
    EXPECT_EQ(eth[0], expected);
    ExpectCleanTsharkDecode(eth, "llc:bacnet:bacapp");
}

TEST_F(SendPath, UnicastGoesOnlyToItsDevicesLink) {
    // ReadProperty of device 1234's object name, invoke id 1.
    const Bytes readProperty = {0x01, 0x04, 0x00, 0x05, 0x01, 0x0C, 0x0C,
                                0x02, 0x00, 0x04, 0xD2, 0x19, 0x4D};
    engine->OpenBACnetEthernet();
    CBACnetDevice ipDevice;
    ipDevice.iNetworkType = NetworkType::kIP;
    memcpy(ipDevice.cIPAddress, rig.B().cIPAddress, 4);
    CBACnetDevice ethDevice;
    ethDevice.iNetworkType = NetworkType::kEthernet;
    memcpy(ethDevice.cMACAddress, rig.B().cMACAddress, 6);
    CBACnetDevice mstpDevice;
    mstpDevice.iNetworkType = NetworkType::kMSTP;

    // The device's link is used even with its switch off, while the adapter is open.
    g_Options.bEnabledBACnetIP = false;
    // A device's own link is used even with its switch off, as long as the adapter is open.
    ASSERT_TRUE(engine->SendPayload(&ipDevice, readProperty.data(), 13));
    // A unicast points the UDP socket's remote address at the device.
    EXPECT_EQ(engine->m_pUDPSocket->GetRemoteAddress(), rig.B().csAddress);
    ASSERT_TRUE(engine->SendPayload(&ethDevice, readProperty.data(), 13));
    // No MS/TP node is connected: no link, no pause.
    g_Options.iPollDelay = 500;
    engine->pauses.clear();
    // An MS/TP device with no connected node has no link. The send returns false before any pause,
    // even with a delay of 500.
    EXPECT_FALSE(engine->SendPayload(&mstpDevice, readProperty.data(), 13));
    EXPECT_TRUE(engine->pauses.empty());

    std::vector<Bytes> frames =
        FarFrames([](const Bytes& f) { return IsBACnetIPFrame(f) || IsLLCFrame(f); });
    ASSERT_EQ(frames.size(), 2u);
    // The two frames may arrive in either order, so each one is picked out by its type.
    const Bytes& ip = IsBACnetIPFrame(frames[0]) ? frames[0] : frames[1];
    const Bytes& eth = IsBACnetIPFrame(frames[0]) ? frames[1] : frames[0];
    EXPECT_EQ(Bytes(ip.begin(), ip.begin() + 6),
              Bytes(rig.B().cMACAddress, rig.B().cMACAddress + 6));
    EXPECT_EQ(Bytes(ip.begin() + 30, ip.begin() + 34),
              Bytes(rig.B().cIPAddress, rig.B().cIPAddress + 4));
    // Function 0x0A is original unicast. The length 0x0011 is 17 = 4 BVLC octets + 13 NPDU octets.
    EXPECT_EQ(Bytes(ip.begin() + 42, ip.begin() + 46), (Bytes{0x81, 0x0A, 0x00, 0x11}));
    EXPECT_EQ(Bytes(eth.begin(), eth.begin() + 6),
              Bytes(rig.B().cMACAddress, rig.B().cMACAddress + 6));
    // 14+3+13 = 30 octets, padded to 60.
    EXPECT_EQ(eth.size(), 60u);
    ExpectCleanTsharkDecode({ip}, "bvlc:bacnet:bacapp");
    ExpectCleanTsharkDecode({eth}, "llc:bacnet:bacapp");
}

TEST_F(SendPath, SocketFollowsTheDestinationAndBackToBroadcast) {
    engine->OpenBACnetEthernet();
    LinkTarget device;
    memcpy(device.cIPAddress, rig.B().cIPAddress, 4);
    // Sending to the same device twice keeps the remote address. A null target switches it back to
    // broadcast. All three datagrams reach side B.
    ASSERT_TRUE(engine->SendNPDU(&device, kWhoIs.data(), 8));
    EXPECT_EQ(engine->m_pUDPSocket->GetRemoteAddress(), rig.B().csAddress);
    ASSERT_TRUE(engine->SendNPDU(&device, kWhoIs.data(), 8));
    EXPECT_EQ(engine->m_pUDPSocket->GetRemoteAddress(), rig.B().csAddress);
    ASSERT_TRUE(engine->SendNPDU(nullptr, kWhoIs.data(), 8));
    EXPECT_EQ(engine->m_pUDPSocket->GetRemoteAddress(), "255.255.255.255");
    EXPECT_EQ(FarFrames(IsBACnetIPFrame).size(), 3u);
}

TEST_F(SendPath, TooLargeNPDUsAreRefusedBeforeAnythingIsSent) {
    engine->OpenBACnetEthernet();
    Bytes npdu(2021, 0x01);
    LinkTarget ipDevice;
    memcpy(ipDevice.cIPAddress, rig.B().cIPAddress, 4);
    // 2020 octets plus the 4-octet BVLC header make 2024, which is accepted. 2021 makes 2025,
    // which is refused, and the size is logged.
    EXPECT_TRUE(engine->SendNPDU(&ipDevice, npdu.data(), 2020));  // one datagram of 2024
    EXPECT_FALSE(engine->SendNPDU(&ipDevice, npdu.data(), 2021));
    EXPECT_NE(ReadDebugLog().find("ERR. #039 - Can not send BACnet IP message. PacketSize=[2025]"),
              std::string::npos);
    LinkTarget ethDevice;
    ethDevice.iNetworkType = NetworkType::kEthernet;
    memcpy(ethDevice.cMACAddress, rig.B().cMACAddress, 6);
    EXPECT_TRUE(engine->SendNPDU(&ethDevice, npdu.data(), kMaxEthNPDU));
    EXPECT_FALSE(engine->SendNPDU(&ethDevice, npdu.data(), kMaxEthNPDU + 1));
    Bytes huge(70000, 0x01);
    // 6000 octets is too large for both links, so the broadcast is refused before either link
    // sends. Side B therefore sees only the two frames accepted above.
    EXPECT_FALSE(engine->SendNPDU(nullptr, huge.data(), 6000));
    std::vector<Bytes> frames =
        FarFrames([](const Bytes& f) { return IsBACnetIPFrame(f) || IsLLCFrame(f); });
    EXPECT_EQ(frames.size(), 2u);
}

TEST_F(SendPath, NothingLeavesWithoutNPDUWhileClosingOrWithoutLinks) {
    // With no adapter and no socket open, there is no link to send on.
    EXPECT_FALSE(engine->SendNPDU(nullptr, kWhoIs.data(), 8));  // nothing open
    engine->OpenBACnetEthernet();
    // A null NPDU, a zero length and the closing flag are each refused. The 150 ms quiet window
    // then confirms that nothing left.
    EXPECT_FALSE(engine->SendNPDU(nullptr, nullptr, 8));
    EXPECT_FALSE(engine->SendNPDU(nullptr, kWhoIs.data(), 0));
    engine->m_bClosing = true;
    EXPECT_FALSE(engine->SendNPDU(nullptr, kWhoIs.data(), 8));
    engine->m_bClosing = false;
    EXPECT_TRUE(
        FarFrames([](const Bytes& f) { return IsBACnetIPFrame(f) || IsLLCFrame(f); }, 150).empty());
}

TEST_F(SendPath, ALinkThatFailsEndsTheSendAtOnceWithoutPause) {
    engine->OpenBACnetEthernet();
    ASSERT_NE(engine->m_pCapture, nullptr);
    g_Options.iPollDelay = 300;
    {
        // The socket cannot be opened on the broadcast address: Ethernet is not tried.
        PortTaker taker(47808);
        ASSERT_TRUE(taker.bBound);
        EXPECT_FALSE(engine->SendPayload(nullptr, kWhoIs.data(), 8));
        EXPECT_TRUE(engine->pauses.empty());
        // PacketSize 12 is the 4-octet BVLC header plus the 8-octet NPDU.
        EXPECT_NE(ReadDebugLog().find("ERR. #038 - Can not create connection to send BACnet IP "
                                      "message. PacketSize=[12] "),
                  std::string::npos);
    }
    EXPECT_TRUE(
        FarFrames([](const Bytes& f) { return IsBACnetIPFrame(f) || IsLLCFrame(f); }, 150).empty());

    // The adapter refuses the frame: its error text is logged.
    g_Options.bEnabledBACnetIP = false;
    // With the interface down, the capture adapter's send fails. PacketSize 60 is the padded
    // frame.
    ASSERT_TRUE(RunCommand({"ip", "link", "set", rig.A().csInterface, "down"}));
    EXPECT_FALSE(engine->SendPayload(nullptr, kWhoIs.data(), 8));
    EXPECT_TRUE(engine->pauses.empty());
    std::string csLog = ReadDebugLog();
    size_t at = csLog.find("ERR. #040 - Can not send BACnet Eth packet. PacketSize=[60] Error=[");
    ASSERT_NE(at, std::string::npos);
    // The character after "Error=[" is not ']', so the adapter's error text was logged and is not
    // empty.
    EXPECT_NE(
        csLog[at + strlen("ERR. #040 - Can not send BACnet Eth packet. PacketSize=[60] Error=[")],
        ']');
}
