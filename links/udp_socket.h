// The UDP socket that sends the BACnet/IP datagrams. It only sends: datagrams
// are received through the capture adapter. Used on the user-interface thread only.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

class CUDPSocket {
public:
    static constexpr int kMaxDatagram = 2024;

    CUDPSocket() = default;
    ~CUDPSocket();
    CUDPSocket(const CUDPSocket&) = delete;
    CUDPSocket& operator=(const CUDPSocket&) = delete;

    // Binds to iPort on all local addresses (address reuse and broadcast allowed)
    // and remembers csAddress:iPort as the destination. Expects a closed socket.
    bool Open(const std::string& csAddress, uint16_t iPort);
    // Closes the socket if it is open; harmless when already closed.
    void Close();
    // Closes the socket and forgets the stored address and port, so that the next
    // send opens it on the port configured then.
    void Forget();
    // Close, then Open with the stored address and port.
    bool Reopen();
    // Sends one datagram to the stored destination, opening the socket first if needed.
    bool SendTo(const uint8_t* pData, int iLength);

    // Network device the socket is tied to at the next Open ("" for none), so that
    // a broadcast leaves through the chosen adapter whatever the routing table says.
    void SetDevice(const std::string& csDevice) { m_csDevice = csDevice; }

    const std::string& GetRemoteAddress() const { return m_csRemoteAddress; }
    uint16_t GetPort() const { return m_iPort; }
    bool IsOpen() const { return m_bOpen; }
    int GetDescriptor() const { return m_Socket; }

private:
    std::string m_csRemoteAddress;
    bool m_bOpen = false;
    uint16_t m_iPort = 0;
    sockaddr_in m_LocalAddress{};
    sockaddr_in m_RemoteAddress{};
    int m_Socket = -1;
    std::string m_csDevice;
};
