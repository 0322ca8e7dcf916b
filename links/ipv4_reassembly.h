// Reassembly of IPv4 fragments captured on the adapter. An answer larger than one
// Ethernet frame leaves the device as fragments; the capture reads raw frames, so
// the receive poll puts the datagram together itself. Bounded: a few datagrams in
// flight, incomplete ones given up after a time-out, overlapping fragments and
// datagrams larger than one BACnet/IP datagram dropped.
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

struct IPv4Header;

class CIPv4Reassembly {
public:
    static constexpr int kMaxInFlight = 4;
    static constexpr double kTimeoutMs = 3000;
    // Largest IPv4 payload kept: the UDP header and one BVLC datagram of the socket.
    static constexpr int kMaxPayload = 8 + 2024;

    // True when the captured Ethernet frame carries an IPv4 fragment of a UDP
    // datagram (more fragments follow, or its offset is not 0).
    static bool IsUDPFragment(const uint8_t* pFrame, int iCaptured);

    // Takes one captured frame for which IsUDPFragment holds, at fNowMs. True when
    // it completed a datagram: frame then holds an unfragmented Ethernet/IPv4 frame
    // (the first fragment's Ethernet and IPv4 headers without options, the whole
    // payload) that ParseCapturedFrame reads.
    bool Add(const uint8_t* pFrame, int iCaptured, double fNowMs, std::vector<uint8_t>& frame);

    int InFlight() const { return static_cast<int>(m_Datagrams.size()); }

private:
    struct Datagram {
        uint8_t cSource[4];
        uint8_t cDestination[4];
        uint16_t iID;
        double fStartedMs;
        std::vector<uint8_t> header;  // Ethernet and IPv4 header of the first fragment
        uint8_t cPayload[kMaxPayload];
        std::bitset<(kMaxPayload + 7) / 8> blocks;  // 8-octet blocks received
        int iTotal;                                 // payload length, -1 until the last fragment
    };
    void DropExpired(double fNowMs);
    // The index of the datagram the fragment belongs to, or the count when none.
    size_t FindDatagram(const IPv4Header& ip) const;
    // A new datagram for the fragment's first arrival; the index it got.
    size_t StartDatagram(const IPv4Header& ip, double fNowMs);
    // Whether a fragment fits what the datagram holds so far.
    static bool Fits(const Datagram& datagram, int iOffset, int iLength, bool bMore);
    static bool IsWhole(const Datagram& datagram);
    static bool IsWellSized(int iOffset, int iLength, bool bMore);
    // The fragment's octets and blocks; the headers from the first fragment.
    static void Store(Datagram& datagram, const uint8_t* pFrame, const IPv4Header& ip);
    static void Assemble(const Datagram& datagram, std::vector<uint8_t>& frame);

    std::vector<Datagram> m_Datagrams;
};
