// The far side of a test link: a raw AF_PACKET socket on one interface, to send
// hand-made Ethernet frames and to receive every frame that arrives there.
// Open it inside the namespace that holds the interface (CNetnsScope).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CRawPort {
public:
    CRawPort() = default;
    ~CRawPort();
    CRawPort(const CRawPort&) = delete;
    CRawPort& operator=(const CRawPort&) = delete;

    bool Open(const std::string& csInterface, std::string& csError);
    void Close();
    bool Send(const uint8_t* pFrame, int iLength);
    bool Send(const std::vector<uint8_t>& frame) {
        return Send(frame.data(), static_cast<int>(frame.size()));
    }
    // The next frame that arrived from the link (frames this side sent are skipped),
    // waiting at most iTimeoutMs. False when none came.
    bool Receive(std::vector<uint8_t>& frame, int iTimeoutMs);
    // Every frame that arrives within iQuietMs of the previous one (or of the call).
    std::vector<std::vector<uint8_t>> ReceiveAll(int iQuietMs);

private:
    int m_Socket = -1;
    int m_iIndex = 0;
};

// An Ethernet II frame carrying an IPv4/UDP datagram (checksums filled in).
std::vector<uint8_t> BuildUDPFrame(const uint8_t cDestinationMAC[6], const uint8_t cSourceMAC[6],
                                   const uint8_t cSourceIP[4], const uint8_t cDestinationIP[4],
                                   uint16_t iSourcePort, uint16_t iDestinationPort,
                                   const std::vector<uint8_t>& payload);
