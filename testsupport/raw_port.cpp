/*
 * Gives a test direct access to one network interface through a raw packet socket, and builds the
 * UDP frames it sends there. Open binds the socket to the interface's index and enlarges its
 * buffers. Send and Receive both use that socket and index, so Open must succeed before either is
 * called. ReceiveAll keeps calling Receive until the link stays quiet. BuildUDPFrame fills in an
 * Ethernet II, IPv4 and UDP frame with both checksums computed, ready for Send.
 */
#include "testsupport/raw_port.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

CRawPort::~CRawPort() {
    Close();
}

bool CRawPort::Open(const std::string& csInterface, std::string& csError) {
    // Closing first lets a port be reopened on another interface without keeping the earlier
    // socket.
    Close();
    m_Socket = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (m_Socket < 0) {
        csError = std::string("socket(AF_PACKET): ") + strerror(errno);
        return false;
    }
    // if_nametoindex gives 0 for an unknown name, which the check below treats as a bind failure,
    // reporting the lookup's errno.
    m_iIndex = static_cast<int>(if_nametoindex(csInterface.c_str()));
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_ALL);
    address.sll_ifindex = m_iIndex;
    if (m_iIndex == 0 ||
        bind(m_Socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        csError = "bind to " + csInterface + ": " + strerror(errno);
        Close();
        return false;
    }
    // Asking for 16 MiB lets bursts of test traffic sit in the buffers. If the kernel refuses the
    // forced size, the default size stays and Open still returns true.
    int iBuffer = 16 * 1024 * 1024;
    setsockopt(m_Socket, SOL_SOCKET, SO_RCVBUFFORCE, &iBuffer, sizeof iBuffer);
    setsockopt(m_Socket, SOL_SOCKET, SO_SNDBUFFORCE, &iBuffer, sizeof iBuffer);
    return true;
}

void CRawPort::Close() {
    if (m_Socket >= 0) {
        close(m_Socket);
        m_Socket = -1;
    }
}

bool CRawPort::Send(const uint8_t* pFrame, int iLength) {
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_ifindex = m_iIndex;
    address.sll_halen = 6;
    // The destination address is taken from the frame's own first six octets, which hold its
    // destination MAC.
    memcpy(address.sll_addr, pFrame, 6);
    for (;;) {
        ssize_t n = sendto(m_Socket, pFrame, static_cast<size_t>(iLength), 0,
                           reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (n == iLength) {
            return true;
        }
        // These errors mean the queue is full or the call was interrupted, so the send is retried
        // after 50 microseconds. A short write or any other error ends with false.
        if (n < 0 && (errno == ENOBUFS || errno == EAGAIN || errno == EINTR)) {
            usleep(50);
            continue;
        }
        return false;
    }
}

bool CRawPort::Receive(std::vector<uint8_t>& frame, int iTimeoutMs) {
    for (;;) {
        pollfd p{m_Socket, POLLIN, 0};
        // A timeout and a poll error both count as "no frame".
        if (poll(&p, 1, iTimeoutMs) <= 0) {
            return false;
        }
        uint8_t buffer[65536];
        sockaddr_ll from{};
        socklen_t fromLength = sizeof from;
        ssize_t n = recvfrom(m_Socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                             &fromLength);
        if (n < 0) {
            return false;
        }
        // A socket bound with ETH_P_ALL also sees frames that leave this host on the interface.
        // Skipping one restarts the poll with the full timeout, so the total wait can be longer
        // than iTimeoutMs.
        if (from.sll_pkttype == PACKET_OUTGOING) {
            continue;
        }
        frame.assign(buffer, buffer + n);
        return true;
    }
}

std::vector<std::vector<uint8_t>> CRawPort::ReceiveAll(int iQuietMs) {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> frame;
    // The first gap of iQuietMs with no frame ends the loop. frame is reused and copied into the
    // list on each pass.
    while (Receive(frame, iQuietMs)) {
        frames.push_back(frame);
    }
    return frames;
}

namespace {

// Computes the ones'-complement Internet checksum over big-endian 16-bit words, starting from sum.
// An odd last octet counts as the high half of a word. The carries are folded back in: for
// example, 0x1A2B3 becomes 0xA2B3 + 0x1 = 0xA2B4, which gives ~0xA2B4 = 0x5D4B.
uint16_t Checksum(const uint8_t* p, size_t n, uint32_t sum = 0) {
    for (size_t i = 0; i + 1 < n; i += 2) {
        sum += static_cast<uint32_t>((p[i] << 8) | p[i + 1]);
    }
    if (n % 2) {
        sum += static_cast<uint32_t>(p[n - 1] << 8);
    }
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<uint16_t>(~sum);
}

void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v & 0xFF);
}

}  // namespace

std::vector<uint8_t> BuildUDPFrame(const uint8_t cDestinationMAC[6], const uint8_t cSourceMAC[6],
                                   const uint8_t cSourceIP[4], const uint8_t cDestinationIP[4],
                                   uint16_t iSourcePort, uint16_t iDestinationPort,
                                   const std::vector<uint8_t>& payload) {
    size_t udpLength = 8 + payload.size();
    // The frame is 14 octets of Ethernet header, 20 of IPv4 header with no options, then 8 of UDP
    // header plus the payload. It starts zeroed, so the fields not set below stay 0.
    std::vector<uint8_t> frame(14 + 20 + udpLength, 0);
    memcpy(&frame[0], cDestinationMAC, 6);
    memcpy(&frame[6], cSourceMAC, 6);
    // frame[12..13] = 0x0800, the IPv4 EtherType. ip[0] = 0x45 means version 4 with a 5-word
    // header, ip[8] is a TTL of 64, and ip[9] = 17 is UDP.
    frame[12] = 0x08;
    uint8_t* ip = &frame[14];
    ip[0] = 0x45;
    Put16(ip + 2, static_cast<uint16_t>(20 + udpLength));
    ip[8] = 64;
    ip[9] = 17;
    memcpy(ip + 12, cSourceIP, 4);
    memcpy(ip + 16, cDestinationIP, 4);
    // The header checksum field is still zero at this point, which the checksum needs.
    Put16(ip + 10, Checksum(ip, 20));
    uint8_t* udp = ip + 20;
    Put16(udp, iSourcePort);
    Put16(udp + 2, iDestinationPort);
    Put16(udp + 4, static_cast<uint16_t>(udpLength));
    if (!payload.empty()) {
        memcpy(udp + 8, payload.data(), payload.size());
    }
    // Pseudo-header sum, then the UDP header and data.
    uint32_t sum = 0;
    // The sum over ip[12..19] covers the source and destination addresses, which are the
    // pseudo-header fields.
    for (int i = 0; i < 8; i += 2) {
        sum += static_cast<uint32_t>((ip[12 + i] << 8) | ip[13 + i]);
    }
    sum += 17 + static_cast<uint32_t>(udpLength);
    uint16_t check = Checksum(udp, udpLength, sum);
    // In UDP over IPv4, a zero checksum means "none", so a computed zero is sent as its equivalent
    // 0xFFFF.
    Put16(udp + 6, check == 0 ? 0xFFFF : check);
    return frame;
}
