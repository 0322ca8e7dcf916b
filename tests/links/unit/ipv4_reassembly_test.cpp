/*
 * Checks CIPv4Reassembly, which collects the IPv4 fragments of UDP datagrams from captured
 * Ethernet frames and hands back the whole frame once it is complete. UDPPayload builds one UDP
 * payload carrying a BVLC header and a numbered NPDU. FragmentFrame cuts a piece of it and wraps
 * that piece in its own Ethernet and IPv4 header. The tests feed fragments in different orders, in
 * faulty sets and across time, and check the results with ParseCapturedFrame and the InFlight
 * count.
 */
#include "links/ipv4_reassembly.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "links/link_frames.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One piece to cut from the payload: where it starts, how many octets it carries and whether the
// more-fragments flag is set.
struct Fragment {
    int iOffset;  // in the IPv4 payload, a multiple of 8
    int iLength;
    bool bMore;
};

// The payload of a UDP datagram to port 47808 carrying a BVLC header and an NPDU of
// iNPDU octets numbered from 0.
Bytes UDPPayload(int iNPDU) {
    // The UDP length counts the 8-octet UDP header, the 4-octet BVLC header and the NPDU; for
    // iNPDU 1486 it is 1498, the size of the returned payload.
    int udpLength = 8 + 4 + iNPDU;
    Bytes payload = {0xBA,
                     0xC0,
                     0xBA,
                     0xC0,
                     static_cast<uint8_t>(udpLength >> 8),
                     static_cast<uint8_t>(udpLength),
                     0,
                     0,
                     0x81,
                     0x0A,
                     static_cast<uint8_t>((iNPDU + 4) >> 8),
                     static_cast<uint8_t>(iNPDU + 4)};
    // Each NPDU octet holds its index mod 256, so a misplaced fragment changes the reassembled
    // bytes.
    for (int i = 0; i < iNPDU; i++) {
        payload.push_back(static_cast<uint8_t>(i));
    }
    return payload;
}

// One fragment of the payload as a captured Ethernet frame.
Bytes FragmentFrame(const Bytes& payload, const Fragment& f, uint16_t iID = 7) {
    // The IPv4 total length is the 20-octet header without options plus this fragment's octets.
    int total = 20 + f.iLength;
    // The offset is stored in units of 8 octets next to the more-fragments bit 0x2000: offset 1480
    // with more set gives 0x2000 | 185 = 0x20B9.
    uint16_t flags = static_cast<uint16_t>((f.bMore ? 0x2000 : 0) | (f.iOffset / 8));
    Bytes frame = {0x02,
                   0,
                   0,
                   0,
                   0,
                   0x01,
                   0x02,
                   0,
                   0,
                   0,
                   0,
                   0x02,
                   0x08,
                   0x00,
                   0x45,
                   0,
                   static_cast<uint8_t>(total >> 8),
                   static_cast<uint8_t>(total),
                   static_cast<uint8_t>(iID >> 8),
                   static_cast<uint8_t>(iID),
                   static_cast<uint8_t>(flags >> 8),
                   static_cast<uint8_t>(flags),
                   64,
                   17,
                   0,
                   0,
                   198,
                   51,
                   100,
                   2,
                   198,
                   51,
                   100,
                   1};
    for (int i = 0; i < f.iLength; i++) {
        size_t at = static_cast<size_t>(f.iOffset + i);
        // Octets beyond the payload are filled with 0xEE, so a case can describe fragments that
        // reach past the real datagram.
        frame.push_back(at < payload.size() ? payload[at] : 0xEE);
    }
    return frame;
}

}  // namespace

TEST(IPv4Reassembly, FragmentsInAnyOrderGiveTheWholeDatagram) {
    // The payload has 1498 octets, so a first fragment of 1480 leaves 18 for the last.
    const Bytes payload = UDPPayload(1476 + 10);  // 1498 octets: two fragments on the wire
    const int n = static_cast<int>(payload.size());
    struct Case {
        const char* name;
        std::vector<Fragment> fragments;
    };
    // The three-fragment case cuts at 800 and 1480 and delivers the middle piece last; only the
    // final Add of each case may report completion.
    const std::vector<Case> cases = {
        {"in order", {{0, 1480, true}, {1480, n - 1480, false}}},
        {"last first", {{1480, n - 1480, false}, {0, 1480, true}}},
        {"three, middle last", {{0, 800, true}, {1480, n - 1480, false}, {800, 680, true}}},
    };
    for (const Case& c : cases) {
        CIPv4Reassembly reassembly;
        Bytes whole;
        for (size_t i = 0; i < c.fragments.size(); i++) {
            Bytes frame = FragmentFrame(payload, c.fragments[i]);
            ASSERT_TRUE(
                CIPv4Reassembly::IsUDPFragment(frame.data(), static_cast<int>(frame.size())));
            bool bDone = reassembly.Add(frame.data(), static_cast<int>(frame.size()), 0, whole);
            EXPECT_EQ(bDone, i + 1 == c.fragments.size()) << c.name << ", fragment " << i;
        }
        // The whole frame is parsed with only BACnet/IP accepted; its NPDU must equal the payload
        // after the 12 octets of UDP and BVLC header.
        CapturedNPDU npdu = ParseCapturedFrame(whole.data(), static_cast<int>(whole.size()),
                                               static_cast<int>(whole.size()), true, false, 47808);
        ASSERT_EQ(npdu.kind, FrameKind::kBACnetIP) << c.name;
        ASSERT_EQ(npdu.iLength, 1486) << c.name;
        EXPECT_EQ(Bytes(whole.begin() + npdu.iOffset, whole.end()),
                  Bytes(payload.begin() + 12, payload.end()))
            << c.name;
        // A completed datagram leaves nothing waiting.
        EXPECT_EQ(reassembly.InFlight(), 0) << c.name;
    }
}

TEST(IPv4Reassembly, FaultyFragmentsGiveNothing) {
    const Bytes payload = UDPPayload(1000);
    const int n = static_cast<int>(payload.size());
    struct Case {
        const char* name;
        std::vector<Fragment> fragments;
    };
    // With an NPDU of 1000 the payload has 1012 octets. The cases overlap at 800 to 808 and repeat
    // the first fragment. They also send two last fragments, send data at 256 to 1008 beyond a
    // last fragment that ends at 256, follow a piece ending at 500 with one starting at 504, reach
    // 2040 octets in all, or never send offset 0.
    const std::vector<Case> cases = {
        {"overlapping", {{0, 808, true}, {800, n - 800, false}}},
        {"repeated", {{0, 512, true}, {0, 512, true}, {512, n - 512, false}}},
        {"two last fragments", {{512, n - 512, false}, {1024, 8, false}, {0, 512, true}}},
        {"data past the last fragment", {{512, 496, true}, {0, 256, false}, {256, 256, true}}},
        {"not a multiple of 8 before the end", {{0, 500, true}, {504, n - 504, false}}},
        {"larger than one BACnet/IP datagram", {{0, 1480, true}, {1480, 560, false}}},
        {"first fragment missing", {{512, n - 512, false}}},
    };
    for (const Case& c : cases) {
        CIPv4Reassembly reassembly;
        Bytes whole;
        for (const Fragment& f : c.fragments) {
            Bytes frame = FragmentFrame(payload, f);
            EXPECT_FALSE(reassembly.Add(frame.data(), static_cast<int>(frame.size()), 0, whole))
                << c.name;
        }
        // A rejected set may still leave one partial datagram waiting, but no more.
        EXPECT_LE(reassembly.InFlight(), 1) << c.name;
    }
}

TEST(IPv4Reassembly, IncompleteDatagramsTimeOutAndAtMostAFewWait) {
    const Bytes payload = UDPPayload(1000);
    const int n = static_cast<int>(payload.size());
    CIPv4Reassembly reassembly;
    Bytes whole;
    // Started, then completed only after the time-out: given up.
    Bytes first = FragmentFrame(payload, {0, 512, true}, 1);
    Bytes last = FragmentFrame(payload, {512, n - 512, false}, 1);
    reassembly.Add(first.data(), static_cast<int>(first.size()), 0, whole);
    EXPECT_FALSE(reassembly.Add(last.data(), static_cast<int>(last.size()),
                                CIPv4Reassembly::kTimeoutMs + 1, whole));

    // Many started datagrams: only the newest few wait, the last of them completes.
    for (uint16_t id = 100; id < 120; id++) {
        Bytes frame = FragmentFrame(payload, {0, 512, true}, id);
        reassembly.Add(frame.data(), static_cast<int>(frame.size()), 5000, whole);
        EXPECT_LE(reassembly.InFlight(), CIPv4Reassembly::kMaxInFlight);
    }
    Bytes newest = FragmentFrame(payload, {512, n - 512, false}, 119);
    // One time unit later the newest start, ID 119, is still waiting, and its last fragment
    // completes it.
    EXPECT_TRUE(reassembly.Add(newest.data(), static_cast<int>(newest.size()), 5001, whole));
    Bytes oldest = FragmentFrame(payload, {512, n - 512, false}, 100);
    // ID 100, the oldest start, is expected to have been dropped to keep within kMaxInFlight, so
    // its last fragment completes nothing.
    EXPECT_FALSE(reassembly.Add(oldest.data(), static_cast<int>(oldest.size()), 5001, whole));
}
