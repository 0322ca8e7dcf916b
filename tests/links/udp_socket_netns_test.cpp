/*
 * Exercises CUDPSocket inside the network namespace set up by the LinksNetnsTest fixture. The
 * fixture's rig supplies the interface, and FarFrames collects the frames seen at the far end of
 * the link. The tests pin the largest accepted datagram at 2024 octets. They show that a port
 * bound by another socket with SO_REUSEADDR does not stop Open, that a failed send closes the
 * socket and a later SendTo reopens it, and that a broadcast leaves only through a device set with
 * SetDevice.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "links/udp_socket.h"
#include "links_fixture.h"

using UDPSocketNetns = LinksNetnsTest;

TEST_F(UDPSocketNetns, LargestDatagramIsSentAndOneMoreIsRefusedLeavingItOpen) {
    CUDPSocket socket;
    socket.SetDevice(rig.A().csInterface);
    ASSERT_TRUE(socket.Open("255.255.255.255", 47808));
    Bytes data(2025, 0x01);
    EXPECT_TRUE(socket.SendTo(data.data(), 2024));
    // One octet over the limit is refused, but the socket stays open.
    EXPECT_FALSE(socket.SendTo(data.data(), 2025));
    EXPECT_TRUE(socket.IsOpen());
    // A datagram of 2024 octets needs two fragments on a link of 1500.
    std::vector<Bytes> frames =
        FarFrames([](const Bytes& f) { return f.size() > 14 && f[12] == 0x08; });
    EXPECT_EQ(frames.size(), 2u);
}

TEST_F(UDPSocketNetns, PortBoundWithReuseByAnotherSocketStillBinds) {
    int other = ::socket(AF_INET, SOCK_DGRAM, 0);
    int on = 1;
    // The other socket sets SO_REUSEADDR before binding the same port that Open then binds.
    setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(47808);
    ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    CUDPSocket socket;
    EXPECT_TRUE(socket.Open("255.255.255.255", 47808));
    close(other);
}

TEST_F(UDPSocketNetns, FailedSendClosesAndTheNextSendReopens) {
    CUDPSocket socket;
    // No route to this address yet: the send fails and closes the socket.
    ASSERT_TRUE(socket.Open("203.0.113.9", 47808));
    const uint8_t data[4] = {0x81, 0x0A, 0x00, 0x04};
    EXPECT_FALSE(socket.SendTo(data, 4));
    EXPECT_FALSE(socket.IsOpen());
    // The route is added only after the failure, so the next SendTo must reopen the closed socket
    // toward the address given to Open.
    ASSERT_TRUE(RunCommand({"ip", "route", "add", "203.0.113.0/24", "dev", rig.A().csInterface}));
    EXPECT_TRUE(socket.SendTo(data, 4));
    EXPECT_TRUE(socket.IsOpen());
    EXPECT_EQ(socket.GetRemoteAddress(), "203.0.113.9");
}

TEST_F(UDPSocketNetns, BroadcastLeavesThroughTheChosenDeviceWithoutARoute) {
    // The namespace has no default route: only the tie to the device makes it leave.
    CUDPSocket unbound;
    ASSERT_TRUE(unbound.Open("255.255.255.255", 47808));
    const uint8_t data[4] = {0x81, 0x0B, 0x00, 0x04};
    // Without a device the broadcast has no route in the namespace, so this send fails.
    EXPECT_FALSE(unbound.SendTo(data, 4));
    unbound.Close();
    CUDPSocket bound;
    bound.SetDevice(rig.A().csInterface);
    ASSERT_TRUE(bound.Open("255.255.255.255", 47808));
    EXPECT_TRUE(bound.SendTo(data, 4));
    EXPECT_EQ(FarFrames(IsBACnetIPFrame).size(), 1u);
}
