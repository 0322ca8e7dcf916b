#include "links/ipv4_reassembly.h"

#include <cstring>

namespace {

constexpr int kEthHeader = 14;
constexpr int kIPv4MinHeader = 20;
constexpr uint16_t kMoreFragments = 0x2000;
constexpr uint16_t kOffsetMask = 0x1FFF;

uint16_t ReadU16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

}  // namespace

bool CIPv4Reassembly::IsUDPFragment(const uint8_t* pFrame, int iCaptured) {
    if (pFrame == nullptr || iCaptured < kEthHeader + kIPv4MinHeader || pFrame[12] != 0x08 ||
        pFrame[13] != 0x00) {
        return false;
    }
    const uint8_t* ip = pFrame + kEthHeader;
    if ((ip[0] >> 4) != 4 || ip[9] != 17) {
        return false;
    }
    uint16_t iFragment = ReadU16(ip + 6);
    return (iFragment & kMoreFragments) != 0 || (iFragment & kOffsetMask) != 0;
}

void CIPv4Reassembly::DropExpired(double fNowMs) {
    for (size_t i = m_Datagrams.size(); i-- > 0;) {
        double fAge = fNowMs - m_Datagrams[i].fStartedMs;
        if (fAge > kTimeoutMs || fAge < 0) {
            m_Datagrams.erase(m_Datagrams.begin() + static_cast<long>(i));
        }
    }
}

bool CIPv4Reassembly::Add(const uint8_t* pFrame, int iCaptured, double fNowMs,
                          std::vector<uint8_t>& frame) {
    DropExpired(fNowMs);
    if (!IsUDPFragment(pFrame, iCaptured)) {
        return false;
    }
    const uint8_t* ip = pFrame + kEthHeader;
    const int iHeader = (ip[0] & 0x0F) * 4;
    const int iTotal = ReadU16(ip + 2);
    if (iHeader < kIPv4MinHeader || iTotal < iHeader || iTotal > iCaptured - kEthHeader) {
        return false;
    }
    const uint16_t iFragment = ReadU16(ip + 6);
    const bool bMore = (iFragment & kMoreFragments) != 0;
    const int iOffset = (iFragment & kOffsetMask) * 8;
    const int iLength = iTotal - iHeader;
    const uint16_t iID = ReadU16(ip + 4);

    size_t d = 0;
    while (d < m_Datagrams.size() &&
           !(m_Datagrams[d].iID == iID && memcmp(m_Datagrams[d].cSource, ip + 12, 4) == 0 &&
             memcmp(m_Datagrams[d].cDestination, ip + 16, 4) == 0)) {
        d++;
    }
    auto drop = [this, &d] {
        if (d < m_Datagrams.size()) {
            m_Datagrams.erase(m_Datagrams.begin() + static_cast<long>(d));
        }
        return false;
    };
    // Every fragment but the last carries a multiple of 8 octets; nothing may
    // reach past the largest datagram kept.
    if (iLength <= 0 || (bMore && iLength % 8 != 0) || iOffset + iLength > kMaxPayload) {
        return drop();
    }
    if (d == m_Datagrams.size()) {
        if (m_Datagrams.size() >= static_cast<size_t>(kMaxInFlight)) {
            m_Datagrams.erase(m_Datagrams.begin());  // the oldest gives way
            d--;
        }
        Datagram datagram{};
        memcpy(datagram.cSource, ip + 12, 4);
        memcpy(datagram.cDestination, ip + 16, 4);
        datagram.iID = iID;
        datagram.fStartedMs = fNowMs;
        datagram.iTotal = -1;
        m_Datagrams.push_back(datagram);
    }
    Datagram& datagram = m_Datagrams[d];
    const int iFirstBlock = iOffset / 8;
    const int iEndBlock = (iOffset + iLength + 7) / 8;
    for (int b = iFirstBlock; b < iEndBlock; b++) {
        if (datagram.blocks[static_cast<size_t>(b)]) {
            return drop();  // overlapping or repeated fragment
        }
    }
    if (!bMore) {
        // A second last fragment, or fragments already past this end: refused.
        if (datagram.iTotal >= 0 || (datagram.blocks >> static_cast<size_t>(iEndBlock)).any()) {
            return drop();
        }
        datagram.iTotal = iOffset + iLength;
    }
    if (datagram.iTotal >= 0 && iOffset + iLength > datagram.iTotal) {
        return drop();
    }
    for (int b = iFirstBlock; b < iEndBlock; b++) {
        datagram.blocks.set(static_cast<size_t>(b));
    }
    memcpy(datagram.cPayload + iOffset, ip + iHeader, static_cast<size_t>(iLength));
    if (iOffset == 0) {
        datagram.header.assign(pFrame, pFrame + kEthHeader + kIPv4MinHeader);
    }
    if (datagram.iTotal < 0 || datagram.header.empty()) {
        return false;
    }
    const int iBlocks = (datagram.iTotal + 7) / 8;
    for (int b = 0; b < iBlocks; b++) {
        if (!datagram.blocks[static_cast<size_t>(b)]) {
            return false;
        }
    }
    frame.assign(datagram.header.begin(), datagram.header.end());
    frame.insert(frame.end(), datagram.cPayload, datagram.cPayload + datagram.iTotal);
    uint8_t* whole = frame.data() + kEthHeader;
    whole[0] = 0x45;
    const int iWholeTotal = kIPv4MinHeader + datagram.iTotal;
    whole[2] = static_cast<uint8_t>(iWholeTotal >> 8);
    whole[3] = static_cast<uint8_t>(iWholeTotal & 0xFF);
    whole[6] = 0;
    whole[7] = 0;
    m_Datagrams.erase(m_Datagrams.begin() + static_cast<long>(d));
    return true;
}
