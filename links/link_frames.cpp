#include "links/link_frames.h"

#include <cstring>

namespace {

uint16_t ReadU16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

constexpr int kEthTypeOffset = 12;
constexpr int kEthPayload = 14;
constexpr int kIPv4MinHeader = 20;
constexpr int kUDPHeader = 8;

CapturedNPDU ParseIPv4(const uint8_t* pFrame, int iCaptured, uint16_t iPort) {
    CapturedNPDU none;
    if (iCaptured < kEthPayload + kIPv4MinHeader) {
        return none;
    }
    const uint8_t* ip = pFrame + kEthPayload;
    int iAvailable = iCaptured - kEthPayload;
    if ((ip[0] >> 4) != 4) {
        return none;
    }
    int iHeader = (ip[0] & 0x0F) * 4;
    int iTotal = ReadU16(ip + 2);
    if (iHeader < kIPv4MinHeader || iTotal < iHeader || iTotal > iAvailable) {
        return none;
    }
    // A fragment carries part of a datagram only: the UDP length does not describe it.
    uint16_t iFragment = ReadU16(ip + 6);
    if ((iFragment & 0x2000) != 0 || (iFragment & 0x1FFF) != 0) {
        return none;
    }
    if (ip[9] != 17 || iTotal - iHeader < kUDPHeader) {
        return none;
    }
    const uint8_t* udp = ip + iHeader;
    if (ReadU16(udp + 2) != iPort) {
        return none;
    }
    int iUDPLength = ReadU16(udp + 4);
    if (iUDPLength < kUDPHeader + kBVLCHeaderLength || iUDPLength > iTotal - iHeader) {
        return none;
    }
    CapturedNPDU result;
    result.kind = FrameKind::kBACnetIP;
    result.iOffset = kEthPayload + iHeader + kUDPHeader + kBVLCHeaderLength;
    result.iLength = iUDPLength - kUDPHeader - kBVLCHeaderLength;
    result.pSourceIP = ip + 12;
    result.pSourceMAC = pFrame + 6;
    result.pDestIP = ip + 16;
    result.iDestPort = ReadU16(udp + 2);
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
    int iLengthField = ReadU16(pFrame + kEthTypeOffset);
    if (iLengthField < 3 || iLengthField > 1500 || iLengthField > iCaptured - kEthPayload) {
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

int BuildBVLCDatagram(bool bBroadcast, const uint8_t* pNPDU, int iNPDULength, uint8_t* pOut) {
    if (iNPDULength < 0 || iNPDULength > kMaxBVLCNPDU) {
        return 0;
    }
    int iLength = iNPDULength + kBVLCHeaderLength;
    pOut[0] = 0x81;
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
    memset(pOut, 0, static_cast<size_t>(iLength));
    memcpy(pOut, cDestination, 6);
    memcpy(pOut + 6, cSource, 6);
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
    if (pFrame == nullptr || iCaptured < kEthPayload) {
        return none;
    }
    CapturedNPDU result;
    if (bIP && pFrame[kEthTypeOffset] == 0x08 && pFrame[kEthTypeOffset + 1] == 0x00) {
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
