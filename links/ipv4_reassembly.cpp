/*
 * Rebuilds fragmented IPv4 UDP datagrams from captured Ethernet frames, so that a BACnet/IP
 * message split by IP can be read as one frame. Add is the only entry point: it drops datagrams
 * that have waited too long, checks the fragment, files it under its source, destination and ID,
 * and returns a whole frame once every 8-octet block up to the known end has arrived. Each
 * datagram in flight records which blocks it has in a bit set, keeps the first fragment's headers,
 * and marks an unknown end with a total of -1. A fragment that overlaps or contradicts what is
 * stored discards its whole datagram.
 */
#include "links/ipv4_reassembly.h"

#include <cstring>

#include "bacnet/octet_reader.h"
#include "links/link_frames.h"

bool CIPv4Reassembly::IsUDPFragment(const uint8_t* pFrame, int iCaptured) {
    COctetReader reader(pFrame, iCaptured);
    if (!reader.CanRead(kEthTypeHeaderLength + kIPv4MinHeaderLength)) {
        return false;
    }
    // The Ethernet header and the fixed IPv4 header are there: these reads cannot fail.
    uint16_t iEthType = 0;
    uint8_t cVersion = 0;
    uint16_t iFragment = 0;
    uint8_t cProtocol = 0;
    // Byte 12 holds the EtherType and byte 14 the IPv4 version; skipping 5 octets passes the type
    // of service, total length and ID to reach the flags and offset at byte 20, and skipping the
    // time to live reaches the protocol at byte 23.
    reader.Skip(12);
    reader.ReadU16(&iEthType);
    reader.ReadU8(&cVersion);
    reader.Skip(5);
    reader.ReadU16(&iFragment);
    reader.Skip(1);
    reader.ReadU8(&cProtocol);
    // The mask 0x3FFF keeps the more-fragments flag and the 13-bit offset, leaving out the
    // don't-fragment flag, so an unfragmented datagram reads 0 and is not taken.
    return iEthType == 0x0800 && (cVersion >> 4) == 4 && cProtocol == kIPProtocolUDP &&
           (iFragment & 0x3FFF) != 0;  // more fragments, or an offset
}

void CIPv4Reassembly::DropExpired(double fNowMs) {
    // Walking backwards lets an erase happen without skipping the element that follows it; an age
    // below zero means the clock is behind the start time, and that datagram is dropped as well.
    for (size_t i = m_Datagrams.size(); i-- > 0;) {
        double fAge = fNowMs - m_Datagrams[i].fStartedMs;
        if (fAge > kTimeoutMs || fAge < 0) {
            m_Datagrams.erase(m_Datagrams.begin() + static_cast<long>(i));
        }
    }
}

size_t CIPv4Reassembly::FindDatagram(const IPv4Header& ip) const {
    size_t d = 0;
    while (d < m_Datagrams.size() &&
           !(m_Datagrams[d].iID == ip.iID && memcmp(m_Datagrams[d].cSource, ip.pSource, 4) == 0 &&
             memcmp(m_Datagrams[d].cDestination, ip.pDestination, 4) == 0)) {
        d++;
    }
    // Returns the vector's size when no datagram matches.
    return d;
}

bool CIPv4Reassembly::Fits(const Datagram& datagram, int iOffset, int iLength, bool bMore) {
    // Offsets are in octets and blocks are 8 octets: offset 16 with 20 octets covers blocks 2 to
    // 4, since (16 + 20 + 7) / 8 is 5.
    const int iEndBlock = (iOffset + iLength + 7) / 8;
    for (int b = iOffset / 8; b < iEndBlock; b++) {
        if (datagram.blocks[static_cast<size_t>(b)]) {
            return false;  // overlapping or repeated fragment
        }
    }
    // A second last fragment, or fragments already past this end: refused.
    if (!bMore &&
        (datagram.iTotal >= 0 || (datagram.blocks >> static_cast<size_t>(iEndBlock)).any())) {
        return false;
    }
    const int iTotal = bMore ? datagram.iTotal : iOffset + iLength;
    // For a middle fragment whose datagram already has a known end, its end must not pass that
    // end; a last fragment always passes, since its end is the total.
    return iTotal < 0 || iOffset + iLength <= iTotal;
}

size_t CIPv4Reassembly::StartDatagram(const IPv4Header& ip, double fNowMs) {
    if (m_Datagrams.size() >= static_cast<size_t>(kMaxInFlight)) {
        // Datagrams are appended in the order they start, so the front is the oldest.
        m_Datagrams.erase(m_Datagrams.begin());  // the oldest gives way
    }
    Datagram datagram{};
    memcpy(datagram.cSource, ip.pSource, 4);
    memcpy(datagram.cDestination, ip.pDestination, 4);
    datagram.iID = ip.iID;
    datagram.fStartedMs = fNowMs;
    datagram.iTotal = -1;
    m_Datagrams.push_back(datagram);
    return m_Datagrams.size() - 1;
}

bool CIPv4Reassembly::IsWhole(const Datagram& datagram) {
    // An empty header means the fragment at offset 0 has not arrived.
    if (datagram.iTotal < 0 || datagram.header.empty()) {
        return false;
    }
    const int iBlocks = (datagram.iTotal + 7) / 8;
    for (int b = 0; b < iBlocks; b++) {
        if (!datagram.blocks[static_cast<size_t>(b)]) {
            return false;
        }
    }
    return true;
}

// Every fragment but the last carries a multiple of 8 octets; nothing may
// reach past the largest datagram kept.
bool CIPv4Reassembly::IsWellSized(int iOffset, int iLength, bool bMore) {
    return iLength > 0 && (!bMore || iLength % 8 == 0) && iOffset + iLength <= kMaxPayload;
}

void CIPv4Reassembly::Store(Datagram& datagram, const uint8_t* pFrame, const IPv4Header& ip) {
    const int iOffset = ip.iFragmentOffset;
    const int iLength = ip.iTotalLength - ip.iHeaderLength;
    if (!ip.bMoreFragments) {
        datagram.iTotal = iOffset + iLength;
    }
    for (int b = iOffset / 8; b < (iOffset + iLength + 7) / 8; b++) {
        datagram.blocks.set(static_cast<size_t>(b));
    }
    // The payload starts after the fragment's own header length, options included, and lands at
    // its offset in the datagram.
    memcpy(datagram.cPayload + iOffset, pFrame + kEthTypeHeaderLength + ip.iHeaderLength,
           static_cast<size_t>(iLength));
    if (iOffset == 0) {
        // Only the Ethernet header and the first 20 octets of the IPv4 header are kept, so any
        // options are dropped.
        datagram.header.assign(pFrame, pFrame + kEthTypeHeaderLength + kIPv4MinHeaderLength);
    }
}

// The first fragment's headers, unfragmented and without options, and the payload.
void CIPv4Reassembly::Assemble(const Datagram& datagram, std::vector<uint8_t>& frame) {
    frame.assign(datagram.header.begin(), datagram.header.end());
    frame.insert(frame.end(), datagram.cPayload, datagram.cPayload + datagram.iTotal);
    uint8_t* whole = frame.data() + kEthTypeHeaderLength;
    // 0x45 gives version 4 with a 5-word header, matching the 20 octets kept; clearing bytes 6 and
    // 7 removes the flags and offset.
    whole[0] = 0x45;
    const int iWholeTotal = kIPv4MinHeaderLength + datagram.iTotal;
    whole[2] = static_cast<uint8_t>(iWholeTotal >> 8);
    whole[3] = static_cast<uint8_t>(iWholeTotal & 0xFF);
    whole[6] = 0;
    whole[7] = 0;
}

bool CIPv4Reassembly::Add(const uint8_t* pFrame, int iCaptured, double fNowMs,
                          std::vector<uint8_t>& frame) {
    DropExpired(fNowMs);
    IPv4Header ip;
    if (!IsUDPFragment(pFrame, iCaptured) ||
        !ParseIPv4Header(pFrame + kEthTypeHeaderLength, iCaptured - kEthTypeHeaderLength, &ip)) {
        return false;
    }
    const int iLength = ip.iTotalLength - ip.iHeaderLength;
    size_t d = FindDatagram(ip);
    const bool bKnown = d < m_Datagrams.size();
    if (!IsWellSized(ip.iFragmentOffset, iLength, ip.bMoreFragments) ||
        (bKnown && !Fits(m_Datagrams[d], ip.iFragmentOffset, iLength, ip.bMoreFragments))) {
        if (bKnown) {
            // A bad fragment discards everything stored for its datagram, not just itself.
            m_Datagrams.erase(m_Datagrams.begin() + static_cast<long>(d));
        }
        return false;
    }
    if (!bKnown) {
        d = StartDatagram(ip, fNowMs);
    }
    Store(m_Datagrams[d], pFrame, ip);
    if (!IsWhole(m_Datagrams[d])) {
        return false;
    }
    Assemble(m_Datagrams[d], frame);
    // Once assembled, the datagram is removed, so a later repeat of one of its fragments starts a
    // new one.
    m_Datagrams.erase(m_Datagrams.begin() + static_cast<long>(d));
    return true;
}
