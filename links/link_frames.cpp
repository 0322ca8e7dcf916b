/*
 * Builds outgoing BVLC datagrams and 802.3 frames with LLC octets, and picks the BACnet NPDU out
 * of captured Ethernet frames. ParseCapturedFrame reads the two octets at offset 12 and sends type
 * 0x0800 frames to ParseIPv4 when the IP link is on, and other frames to ParseEthernet when the
 * Ethernet link is on. Both return an offset and length into the frame plus pointers to its
 * addresses. The caller then drops results that are empty or run past the captured octets.
 */
#include "links/link_frames.h"

#include <cstring>

#include "bacnet/octet_reader.h"

namespace {

// These two octets are the EtherType for IPv4 and the 802.3 length field for BACnet Ethernet, so
// both parsers read the same position.
constexpr int kEthTypeOffset = 12;
constexpr int kUDPHeader = 8;

CapturedNPDU ParseIPv4(const uint8_t* pFrame, int iCaptured, uint16_t iPort) {
    CapturedNPDU none;
    IPv4Header ip;
    if (!ParseIPv4Header(pFrame + kEthTypeHeaderLength, iCaptured - kEthTypeHeaderLength, &ip)) {
        return none;
    }
    // A fragment carries part of a datagram only: the UDP length does not describe it.
    if (ip.bMoreFragments || ip.iFragmentOffset != 0 || ip.cProtocol != kIPProtocolUDP) {
        return none;
    }
    // Bounded by the IP total length, not by iCaptured, so Ethernet padding after the datagram is
    // never taken as UDP data.
    COctetReader udp(pFrame + kEthTypeHeaderLength + ip.iHeaderLength,
                     ip.iTotalLength - ip.iHeaderLength);
    uint16_t iDestPort = 0;
    uint16_t iUDPLength = 0;
    // Skip(2) passes over the UDP source port.
    if (!udp.Skip(2) || !udp.ReadU16(&iDestPort) || !udp.ReadU16(&iUDPLength) ||
        iDestPort != iPort) {
        return none;
    }
    // Below 12 octets there is no room for the UDP and BVLC headers; above the IP payload the NPDU
    // would reach past the datagram.
    if (iUDPLength < kUDPHeader + kBVLCHeaderLength ||
        iUDPLength > ip.iTotalLength - ip.iHeaderLength) {
        return none;
    }
    CapturedNPDU result;
    result.kind = FrameKind::kBACnetIP;
    // Example: IP header 20, UDP length 40 gives offset 14+20+8+4 = 46 and NPDU length 40-8-4 =
    // 28.
    result.iOffset = kEthTypeHeaderLength + ip.iHeaderLength + kUDPHeader + kBVLCHeaderLength;
    result.iLength = iUDPLength - kUDPHeader - kBVLCHeaderLength;
    result.pSourceIP = ip.pSource;
    result.pSourceMAC = pFrame + 6;
    result.pDestIP = ip.pDestination;
    result.iDestPort = iDestPort;
    result.pDestMAC = pFrame;
    return result;
}

CapturedNPDU ParseEthernet(const uint8_t* pFrame, int iCaptured, int iWireLength) {
    CapturedNPDU none;
    // Virtual links and software devices on the same host send frames shorter
    // than 60 octets unpadded: the length field says where the NPDU ends.
    if (iWireLength < kEthHeaderLength || iWireLength > kMaxEthFrame) {
        return none;
    }
    COctetReader reader(pFrame, iCaptured);
    uint16_t iLengthField = 0;
    // After ReadU16 the reader stands at octet 14, so CanRead checks the LLC and NPDU against the
    // capture. Example: field 23 needs 37 captured octets and gives a 20-octet NPDU at offset 17;
    // field 3 gives length 0, which the caller drops.
    if (!reader.Skip(kEthTypeOffset) || !reader.ReadU16(&iLengthField) || iLengthField < 3 ||
        iLengthField > 1500 || !reader.CanRead(iLengthField)) {
        return none;
    }
    CapturedNPDU result;
    result.kind = FrameKind::kBACnetEthernet;
    result.iOffset = kEthHeaderLength;
    result.iLength = iLengthField - 3;
    result.pSourceMAC = pFrame + 6;
    result.pDestMAC = pFrame;
    return result;
}

}  // namespace

bool ParseIPv4Header(const uint8_t* pIP, int iAvailable, IPv4Header* pHeader) {
    COctetReader reader(pIP, iAvailable);
    if (!reader.CanRead(kIPv4MinHeaderLength)) {
        return false;
    }
    // The fixed part is there: none of these reads can fail.
    uint8_t cVersion = 0;
    uint16_t iTotal = 0;
    uint16_t iFragment = 0;
    IPv4Header header;
    reader.ReadU8(&cVersion);
    reader.Skip(1);
    reader.ReadU16(&iTotal);
    reader.ReadU16(&header.iID);
    reader.ReadU16(&iFragment);
    reader.Skip(1);
    reader.ReadU8(&header.cProtocol);
    // The low nibble counts 32-bit words: 5 gives 20 octets, and anything under 5 fails the check
    // below.
    header.iHeaderLength = (cVersion & 0x0F) * 4;
    header.iTotalLength = iTotal;
    if ((cVersion >> 4) != 4 || header.iHeaderLength < kIPv4MinHeaderLength ||
        header.iTotalLength < header.iHeaderLength || header.iTotalLength > iAvailable) {
        return false;
    }
    header.bMoreFragments = (iFragment & 0x2000) != 0;
    // Bit 0x2000 is More Fragments and the low 13 bits count 8-octet units. Example: 0x2005 means
    // more fragments follow, at octet offset 40.
    header.iFragmentOffset = (iFragment & 0x1FFF) * 8;
    header.pSource = pIP + 12;
    header.pDestination = pIP + 16;
    *pHeader = header;
    return true;
}

int BuildBVLCDatagram(bool bBroadcast, const uint8_t* pNPDU, int iNPDULength, uint8_t* pOut) {
    if (iNPDULength < 0 || iNPDULength > kMaxBVLCNPDU) {
        return 0;
    }
    int iLength = iNPDULength + kBVLCHeaderLength;
    pOut[0] = 0x81;
    // The length written next covers header and NPDU, high octet first. Example: a 100-octet NPDU
    // gives 104, octets 0x00 0x68.
    pOut[1] = bBroadcast ? 0x0B : 0x0A;
    pOut[2] = static_cast<uint8_t>(iLength >> 8);
    pOut[3] = static_cast<uint8_t>(iLength & 0xFF);
    if (iNPDULength > 0) {
        memcpy(pOut + kBVLCHeaderLength, pNPDU, static_cast<size_t>(iNPDULength));
    }
    return iLength;
}

int BuildEthernetFrame(const uint8_t cDestination[6], const uint8_t cSource[6],
                       const uint8_t* pNPDU, int iNPDULength, uint8_t* pOut) {
    if (iNPDULength < 0 || iNPDULength > kMaxEthNPDU) {
        return 0;
    }
    int iLength = kEthHeaderLength + iNPDULength;
    if (iLength < kMinEthFrame) {
        iLength = kMinEthFrame;
    }
    // Zeroing first makes the padding of short frames zero before the header and NPDU are written.
    memset(pOut, 0, static_cast<size_t>(iLength));
    memcpy(pOut, cDestination, 6);
    memcpy(pOut + 6, cSource, 6);
    // The length field counts LLC and NPDU but not the padding. Example: a 10-octet NPDU gives
    // field 13, a 27-octet frame and a return value of 60.
    int iLengthField = iNPDULength + 3;
    pOut[12] = static_cast<uint8_t>(iLengthField >> 8);
    pOut[13] = static_cast<uint8_t>(iLengthField & 0xFF);
    pOut[14] = 0x82;
    pOut[15] = 0x82;
    pOut[16] = 0x03;
    if (iNPDULength > 0) {
        memcpy(pOut + kEthHeaderLength, pNPDU, static_cast<size_t>(iNPDULength));
    }
    return iLength;
}

CapturedNPDU ParseCapturedFrame(const uint8_t* pFrame, int iCaptured, int iWireLength, bool bIP,
                                bool bEthernet, uint16_t iPort) {
    CapturedNPDU none;
    COctetReader reader(pFrame, iCaptured);
    uint16_t iEthType = 0;
    if (!reader.Skip(kEthTypeOffset) || !reader.ReadU16(&iEthType)) {
        return none;
    }
    CapturedNPDU result;
    // With bIP off, an IPv4 frame goes to ParseEthernet, where its type value 0x0800 (2048) fails
    // the 1500 limit, so it still gives kNone.
    if (bIP && iEthType == 0x0800) {
        result = ParseIPv4(pFrame, iCaptured, iPort);
    } else if (bEthernet) {
        result = ParseEthernet(pFrame, iCaptured, iWireLength);
    }
    // Nothing to process in an empty NPDU.
    if (result.kind == FrameKind::kNone || result.iLength <= 0 ||
        result.iOffset + result.iLength > iCaptured) {
        return none;
    }
    return result;
}
