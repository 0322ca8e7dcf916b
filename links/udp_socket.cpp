/*
 * A UDP socket that sends BACnet/IP datagrams to one address and port. Open stores the address and
 * port, parses the address, then creates, configures and binds the socket; every hard failure
 * closes it and leaves it not open. SendTo reopens from the stored address and port when the
 * socket is closed, and a failed send closes it, so the next send tries again. Forget clears the
 * stored values so that no reopen happens.
 */
#include "links/udp_socket.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/logging.h"

CUDPSocket::~CUDPSocket() {
    Close();
}

bool CUDPSocket::Open(const std::string& csAddress, uint16_t iPort) {
    // The address and port are stored before parsing, so Reopen retries the same text even after
    // this Open fails.
    m_bOpen = false;
    m_csRemoteAddress = csAddress;
    m_iPort = iPort;
    m_RemoteAddress = {};
    m_RemoteAddress.sin_family = AF_INET;
    m_RemoteAddress.sin_port = htons(iPort);
    m_LocalAddress = {};
    m_LocalAddress.sin_family = AF_INET;
    // The socket is bound on every interface to the same port it sends to, so datagrams leave from
    // the BACnet port itself.
    m_LocalAddress.sin_port = htons(iPort);
    m_LocalAddress.sin_addr.s_addr = htonl(INADDR_ANY);
    // inet_addr would turn a malformed text into 255.255.255.255: refuse it instead.
    if (inet_pton(AF_INET, csAddress.c_str(), &m_RemoteAddress.sin_addr) != 1) {
        WriteDebugLog("Error at inet_pton(): address=[%s]\n", csAddress.c_str());
        return false;
    }

    // Not inherited by programs the window starts (the browser would keep the port).
    m_Socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (m_Socket < 0) {
        WriteDebugLog("Error at initialize Socket(): ErrorCode=%ld", static_cast<long>(errno));
        Close();
        return false;
    }
    int iOn = 1;
    // This lets the bind succeed while another socket that also set the option holds the port.
    if (setsockopt(m_Socket, SOL_SOCKET, SO_REUSEADDR, &iOn, sizeof iOn) != 0) {
        Close();
        return false;
    }
    // Without SO_BROADCAST, sendto to a broadcast address is refused.
    if (setsockopt(m_Socket, SOL_SOCKET, SO_BROADCAST, &iOn, sizeof iOn) != 0) {
        Close();
        return false;
    }
    if (!m_csDevice.empty() && setsockopt(m_Socket, SOL_SOCKET, SO_BINDTODEVICE, m_csDevice.c_str(),
                                          static_cast<socklen_t>(m_csDevice.size())) != 0) {
        // Without the tie a broadcast follows the routing table; sending still works.
        WriteDebugLog("Error at SO_BINDTODEVICE [%s]: ErrorCode=%ld\n", m_csDevice.c_str(),
                      static_cast<long>(errno));
    }
    if (bind(m_Socket, reinterpret_cast<const sockaddr*>(&m_LocalAddress), sizeof m_LocalAddress) !=
        0) {
        WriteDebugLog("Error: ErrorCode=%ld\n", static_cast<long>(errno));
        Close();
        return false;
    }
    m_bOpen = true;
    return true;
}

void CUDPSocket::Close() {
    m_bOpen = false;
    if (m_Socket >= 0) {
        close(m_Socket);
        m_Socket = -1;
    }
}

void CUDPSocket::Forget() {
    Close();
    m_csRemoteAddress.clear();
    m_iPort = 0;
}

bool CUDPSocket::Reopen() {
    if (m_bOpen) {
        Close();
    }
    // After Forget, or before any Open, there is nothing to reopen.
    if (m_iPort == 0 || m_csRemoteAddress.empty()) {
        return false;
    }
    return Open(m_csRemoteAddress, m_iPort);
}

bool CUDPSocket::SendTo(const uint8_t* pData, int iLength) {
    if (!m_bOpen && !Reopen()) {
        return false;
    }
    // A zero-length datagram is allowed and needs no data pointer.
    if (iLength < 0 || iLength > kMaxDatagram || (iLength > 0 && pData == nullptr)) {
        return false;
    }
    uint8_t buffer[kMaxDatagram];
    if (iLength > 0) {
        memcpy(buffer, pData, static_cast<size_t>(iLength));
    }
    ssize_t sent =
        sendto(m_Socket, buffer, static_cast<size_t>(iLength), 0,
               reinterpret_cast<const sockaddr*>(&m_RemoteAddress), sizeof m_RemoteAddress);
    if (sent < 0) {
        WriteDebugLog("Error at sendto(): ErrorCode=%ld\n", static_cast<long>(errno));
        // The socket is closed so that the next SendTo reopens it.
        Close();
        return false;
    }
    return true;
}
