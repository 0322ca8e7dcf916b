// Framing of NPDUs for BACnet/IP (BVLC, Annex J) and BACnet Ethernet (ISO 8802-3
// with LLC 82 82 03), and the selection of BACnet NPDUs from captured Ethernet
// frames. Pure functions: no state, every read stays inside the given octets.
#pragma once

#include <cstdint>

constexpr int kBVLCHeaderLength = 4;
constexpr int kMaxBVLCNPDU = 2024 - kBVLCHeaderLength;  // one datagram of the UDP socket
constexpr int kEthHeaderLength = 17;                    // addresses, length, LLC
constexpr int kMinEthFrame = 60;
constexpr int kMaxEthFrame = 1518;
constexpr int kMaxEthNPDU = 1500 - 3;     // 802.3 data field less the LLC octets
constexpr int kEthTypeHeaderLength = 14;  // addresses and type field: where IPv4 begins
constexpr int kIPv4MinHeaderLength = 20;
constexpr uint8_t kIPProtocolUDP = 17;

// Writes the BVLC datagram (0x81, 0x0B broadcast or 0x0A unicast, length, NPDU)
// into pOut, which must hold iNPDULength + 4 octets. Returns the datagram length,
// or 0 when the NPDU does not fit one datagram (nothing is written then).
int BuildBVLCDatagram(bool bBroadcast, const uint8_t* pNPDU, int iNPDULength, uint8_t* pOut);

// Writes the 802.3 frame to cDestination from cSource into pOut, which must hold
// kMinEthFrame octets or 17 + iNPDULength, whichever is more; short frames are
// filled with zeros to 60 octets. Returns the frame length, or 0 when the NPDU
// does not fit one frame (nothing is written then).
int BuildEthernetFrame(const uint8_t cDestination[6], const uint8_t cSource[6],
                       const uint8_t* pNPDU, int iNPDULength, uint8_t* pOut);

// The fields of an IPv4 header that the receive side looks at.
struct IPv4Header {
    int iHeaderLength = 0;  // octets of the header, options included
    int iTotalLength = 0;   // header and payload
    uint16_t iID = 0;
    bool bMoreFragments = false;
    int iFragmentOffset = 0;  // in octets
    uint8_t cProtocol = 0;
    const uint8_t* pSource = nullptr;       // 4 octets inside the header
    const uint8_t* pDestination = nullptr;  // 4 octets inside the header
};

// Reads the IPv4 header at pIP, iAvailable octets from there on. False when it is
// no version-4 header or its lengths do not fit inside the octets given.
bool ParseIPv4Header(const uint8_t* pIP, int iAvailable, IPv4Header* pHeader);

enum class FrameKind { kNone, kBACnetIP, kBACnetEthernet };

// Where the NPDU of a captured frame lies. Offsets point into the frame.
struct CapturedNPDU {
    FrameKind kind = FrameKind::kNone;
    int iOffset = 0;
    int iLength = 0;
    const uint8_t* pSourceIP = nullptr;   // 4 octets in the frame (BACnet/IP only)
    const uint8_t* pSourceMAC = nullptr;  // 6 octets in the frame
    const uint8_t* pDestIP = nullptr;     // 4 octets in the frame (BACnet/IP only)
    int iDestPort = -1;                   // UDP destination port (BACnet/IP only)
    const uint8_t* pDestMAC = nullptr;    // 6 octets in the frame
};

// Picks the BACnet NPDU out of one captured Ethernet frame of iCaptured octets
// (iWireLength on the wire; a frame shorter than 60 octets is taken when its 802.3
// length field fits inside it). bIP / bEthernet say which links are active; iPort is
// the BACnet/IP port. An IPv4 frame is never looked at as a BACnet Ethernet frame.
// kNone when the frame is no BACnet frame for an active link or does not fit.
CapturedNPDU ParseCapturedFrame(const uint8_t* pFrame, int iCaptured, int iWireLength, bool bIP,
                                bool bEthernet, uint16_t iPort);
