#include "links/udp_socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

// A socket that was never opened, or is closed already, must not close whatever
// descriptor number the system has handed to someone else since.
TEST(UDPSocket, CloseWithoutAnOpenSocketLeavesOtherDescriptorsAlone) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        CUDPSocket socket;
        socket.Close();
        socket.Close();
        EXPECT_FALSE(socket.Reopen());  // no port stored yet
    }
    EXPECT_NE(fcntl(fds[0], F_GETFD), -1);
    EXPECT_NE(fcntl(fds[1], F_GETFD), -1);
    EXPECT_NE(fcntl(0, F_GETFD), -1);
    close(fds[0]);
    close(fds[1]);
}

TEST(UDPSocket, SendToOnAFreshObjectFailsWithoutOpening) {
    CUDPSocket socket;
    const uint8_t data[1] = {0};
    EXPECT_FALSE(socket.SendTo(data, 1));
    EXPECT_FALSE(socket.IsOpen());
}

TEST(UDPSocket, MalformedAddressTextIsRefusedNotTurnedIntoBroadcast) {
    CUDPSocket socket;
    EXPECT_FALSE(socket.Open("300.1.2.3", 47808));
    EXPECT_FALSE(socket.Open("not an address", 47808));
    EXPECT_FALSE(socket.IsOpen());
}
