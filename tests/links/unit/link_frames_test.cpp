/*
 * Tests the frame helpers: BuildBVLCDatagram puts a 4-octet BVLC header in front of an NPDU.
 * BuildEthernetFrame writes a 14-octet header, 3 LLC octets and the NPDU, padding short frames to
 * 60 octets. ParseCapturedFrame finds the NPDU in a captured frame and reports its kind, offset,
 * length and pointers to the addresses. IPFrame and EthFrame build the input frames. A frame that
 * is malformed, cut short, over length or of a kind not switched on comes back as
 * FrameKind::kNone.
 */
#include "links/link_frames.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The two NPDUs used as frame contents, of 16 and 8 octets; the tests compare them byte for byte
// and rely on their lengths.
const Bytes kIAm = {0x01, 0x00, 0x10, 0x00, 0xC4, 0x02, 0x00, 0x04,
                    0xD2, 0x22, 0x05, 0xC4, 0x91, 0x03, 0x21, 0x07};
const Bytes kWhoIs = {0x01, 0x20, 0xFF, 0xFF, 0x00, 0xFF, 0x10, 0x08};
const uint8_t kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// The source MAC used for the 802.3 frames; IPFrame writes the same six octets.
const uint8_t kSource[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x02};

// An Ethernet II / IPv4 / UDP frame with a BVLC header in front of the NPDU.
Bytes IPFrame(const Bytes& npdu, uint16_t port = 47808) {
    // Ethernet II header with a broadcast destination and type 0x0800; the IPv4 header starts at
    // 14, UDP at 34, the BVLC at 42 and the NPDU at 46.
    Bytes frame = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0, 0, 0, 0, 0x02, 0x08, 0x00};
    int udpLength = 8 + 4 + static_cast<int>(npdu.size());
    int total = 20 + udpLength;
    // No options (0x45), the don't-fragment flag (0x40 at frame offset 20), protocol 17 and a zero
    // checksum; the malformed cases below overwrite single octets of this header.
    Bytes ip = {0x45,
                0,
                static_cast<uint8_t>(total >> 8),
                static_cast<uint8_t>(total),
                0,
                0,
                0x40,
                0,
                64,
                17,
                0,
                0,
                198,
                51,
                100,
                2,
                255,
                255,
                255,
                255};
    Bytes udp = {0xBA,
                 0xC0,
                 static_cast<uint8_t>(port >> 8),
                 static_cast<uint8_t>(port),
                 static_cast<uint8_t>(udpLength >> 8),
                 static_cast<uint8_t>(udpLength),
                 0,
                 0};
    // The BVLC length counts its own 4 octets plus the NPDU: 20 for kIAm.
    Bytes bvlc = {0x81, 0x0B, static_cast<uint8_t>((npdu.size() + 4) >> 8),
                  static_cast<uint8_t>(npdu.size() + 4)};
    for (const Bytes* part : std::initializer_list<const Bytes*>{&ip, &udp, &bvlc, &npdu}) {
        frame.insert(frame.end(), part->begin(), part->end());
    }
    return frame;
}

Bytes EthFrame(const Bytes& npdu) {
    // The buffer starts zeroed and is cut to the length BuildEthernetFrame returns, so the padding
    // reads as zeros.
    Bytes frame(kMinEthFrame + npdu.size(), 0);
    int length = BuildEthernetFrame(kBroadcast, kSource, npdu.data(), static_cast<int>(npdu.size()),
                                    frame.data());
    frame.resize(static_cast<size_t>(length));
    return frame;
}

// The captured and wire lengths are both the frame size; ip and eth choose which kinds may be
// accepted.
CapturedNPDU Parse(const Bytes& frame, bool ip = true, bool eth = true) {
    return ParseCapturedFrame(frame.data(), static_cast<int>(frame.size()),
                              static_cast<int>(frame.size()), ip, eth, 47808);
}

}  // namespace

TEST(BVLC, BroadcastAndUnicastHeaders) {
    uint8_t out[64];
    // 12 is 4 header octets plus 8 NPDU octets, also written as the length 0x000C; a broadcast
    // gets function 0x0B and a unicast 0x0A.
    ASSERT_EQ(BuildBVLCDatagram(true, kWhoIs.data(), 8, out), 12);
    EXPECT_EQ(Bytes(out, out + 12),
              (Bytes{0x81, 0x0B, 0x00, 0x0C, 0x01, 0x20, 0xFF, 0xFF, 0x00, 0xFF, 0x10, 0x08}));
    ASSERT_EQ(BuildBVLCDatagram(false, kWhoIs.data(), 8, out), 12);
    EXPECT_EQ(out[1], 0x0A);
}

TEST(BVLC, LargestNPDUFillsOneDatagramAndOneMoreIsRefused) {
    Bytes npdu(2021, 0x55);
    Bytes out(2100, 0xEE);
    // 2020 NPDU octets give 2024, stored as 0x07E8 (7 × 256 + 232) in the length field.
    EXPECT_EQ(BuildBVLCDatagram(false, npdu.data(), 2020, out.data()), 2024);
    EXPECT_EQ(out[2], 0x07);
    EXPECT_EQ(out[3], 0xE8);
    Bytes untouched(2100, 0xEE);
    // One octet more returns 0 and writes nothing, which the comparison with a fresh 0xEE buffer
    // checks.
    EXPECT_EQ(BuildBVLCDatagram(false, npdu.data(), 2021, untouched.data()), 0);
    EXPECT_EQ(untouched, Bytes(2100, 0xEE));
}

TEST(EthernetFrame, ShortNPDUIsPaddedTo60Octets) {
    Bytes frame = EthFrame(kWhoIs);
    // The length field 0x000B is 11: 3 LLC octets plus the 8-octet NPDU; zeros pad the 25 octets
    // out to 60.
    Bytes expected = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00,
                      0x0B, 0x82, 0x82, 0x03, 0x01, 0x20, 0xFF, 0xFF, 0x00, 0xFF, 0x10, 0x08};
    expected.resize(60, 0);
    EXPECT_EQ(frame, expected);
}

TEST(EthernetFrame, LongNPDUIsNotPaddedAndTooLongIsRefused) {
    Bytes npdu(kMaxEthNPDU + 1, 0x33);
    Bytes out(kMaxEthFrame + 64, 0xEE);
    // At the maximum no padding is added: the returned length is header plus NPDU only.
    EXPECT_EQ(BuildEthernetFrame(kBroadcast, kSource, npdu.data(), kMaxEthNPDU, out.data()),
              kEthHeaderLength + kMaxEthNPDU);
    EXPECT_EQ(out[12], 0x05);
    EXPECT_EQ(out[13], 0xDC);  // 1500
    Bytes untouched(kMaxEthFrame + 64, 0xEE);
    EXPECT_EQ(
        BuildEthernetFrame(kBroadcast, kSource, npdu.data(), kMaxEthNPDU + 1, untouched.data()), 0);
    EXPECT_EQ(untouched, Bytes(kMaxEthFrame + 64, 0xEE));
}

// Sources identify the device; destinations let the engine ignore answers that
// other clients receive on the same wire.
TEST(ParseCapturedFrame, BACnetIPDatagramGivesNPDUSourcesAndDestination) {
    Bytes frame = IPFrame(kIAm);
    CapturedNPDU npdu = Parse(frame);
    ASSERT_EQ(npdu.kind, FrameKind::kBACnetIP);
    // The NPDU range is checked inside the frame itself; each address pointer points into the
    // frame at the IPv4 source, Ethernet source, IPv4 destination and Ethernet destination.
    EXPECT_EQ(Bytes(frame.begin() + npdu.iOffset, frame.begin() + npdu.iOffset + npdu.iLength),
              kIAm);
    EXPECT_EQ(Bytes(npdu.pSourceIP, npdu.pSourceIP + 4), (Bytes{198, 51, 100, 2}));
    EXPECT_EQ(Bytes(npdu.pSourceMAC, npdu.pSourceMAC + 6), Bytes(kSource, kSource + 6));
    EXPECT_EQ(Bytes(npdu.pDestIP, npdu.pDestIP + 4), (Bytes{255, 255, 255, 255}));
    EXPECT_EQ(npdu.iDestPort, 47808);
    EXPECT_EQ(Bytes(npdu.pDestMAC, npdu.pDestMAC + 6), Bytes(kBroadcast, kBroadcast + 6));
}

TEST(ParseCapturedFrame, BACnetEthernetFrameGivesNPDUAt17) {
    // The NPDU starts after the 14-octet header and 3 LLC octets; an 802.3 frame has no IP
    // addresses, so both IP pointers are null.
    Bytes frame = EthFrame(kWhoIs);
    CapturedNPDU npdu = Parse(frame);
    ASSERT_EQ(npdu.kind, FrameKind::kBACnetEthernet);
    EXPECT_EQ(npdu.iOffset, 17);
    EXPECT_EQ(npdu.iLength, 8);
    EXPECT_EQ(npdu.pSourceIP, nullptr);
    EXPECT_EQ(npdu.pSourceMAC, frame.data() + 6);
    EXPECT_EQ(npdu.pDestIP, nullptr);
    EXPECT_EQ(npdu.pDestMAC, frame.data());
}

TEST(ParseCapturedFrame, EveryPrefixShorterThanTheNPDUIsRefused) {
    // The third frame's NPDU of 100 octets ends at 117, past the 60-octet minimum, so no padding
    // follows it.
    for (const Bytes& frame : {IPFrame(kIAm), EthFrame(kWhoIs), EthFrame(Bytes(100, 1))}) {
        CapturedNPDU whole = Parse(frame);
        ASSERT_NE(whole.kind, FrameKind::kNone);
        size_t end = static_cast<size_t>(whole.iOffset + whole.iLength);
        // Every captured length from 0 up to one short of the NPDU's end is tried.
        for (size_t n = 0; n < end; n++) {
            Bytes prefix(frame.begin(), frame.begin() + static_cast<long>(n));
            // The wire length stays that of the whole frame: only the captured octets shrink.
            CapturedNPDU npdu =
                ParseCapturedFrame(prefix.data(), static_cast<int>(n),
                                   static_cast<int>(frame.size()), true, true, 47808);
            EXPECT_EQ(npdu.kind, FrameKind::kNone) << "prefix of " << n << " octets";
        }
    }
}

TEST(ParseCapturedFrame, MalformedFramesAreDropped) {
    struct Case {
        const char* name;
        Bytes frame;
        bool ip;
        bool eth;
    };
    // Copies an IPFrame of kIAm and overwrites one octet at a frame offset: 14 is version and
    // header length, 17 the low octet of the total length, 20 and 21 flags and fragment offset, 23
    // the protocol, 39 the low octet of the UDP length.
    auto ipWith = [](size_t offset, uint8_t value) {
        Bytes frame = IPFrame(kIAm);
        frame[offset] = value;
        return frame;
    };
    Bytes ethShortWire = EthFrame(kWhoIs);
    // 16 octets keep only two of the three LLC octets.
    ethShortWire.resize(16);
    Bytes ethUnpaddedCut = EthFrame(kWhoIs);
    // A length field of 11 needs 14 + 11 = 25 octets; 24 are left.
    ethUnpaddedCut.resize(17 + kWhoIs.size() - 1);  // length field one past the frame
    Bytes ethLengthTooBig = EthFrame(kWhoIs);
    ethLengthTooBig[13] = 47;  // 60 - 14 + 1
    Bytes ethLengthBelow3 = EthFrame(kWhoIs);
    ethLengthBelow3[13] = 2;
    Bytes ethLengthEmpty = EthFrame(kWhoIs);
    ethLengthEmpty[13] = 3;
    Bytes ipOptionsPastEnd = IPFrame(kIAm);
    // 0x4F gives 15 words, a 60-octet header, longer than the 48-octet datagram.
    ipOptionsPastEnd[14] = 0x4F;  // 60-octet header: UDP would start past the datagram
    // The total length of 48 becomes 255, past the 62 captured octets. 0x20 at offset 20 sets
    // more-fragments, and 0x08 at 21 gives a fragment offset of 64 octets. Protocol 6 is not UDP.
    // UDP lengths 11, 240 and 12 fall below the 12 header octets, run past the 28 octets after the
    // IPv4 header, and leave an empty NPDU.
    const std::vector<Case> cases = {
        {"other UDP port", IPFrame(kIAm, 47809), true, true},
        {"IPv4 while only Ethernet is active", IPFrame(kIAm), false, true},
        {"Ethernet frame while only BACnet/IP is active", EthFrame(kWhoIs), true, false},
        {"IP version 6 in an IPv4 frame", ipWith(14, 0x65), true, true},
        {"IPv4 header length below 20", ipWith(14, 0x44), true, true},
        {"IPv4 header longer than the datagram", ipOptionsPastEnd, true, true},
        {"IPv4 total length past the capture", ipWith(17, 0xFF), true, true},
        {"more fragments", ipWith(20, 0x20), true, true},
        {"fragment offset", ipWith(21, 0x08), true, true},
        {"not UDP", ipWith(23, 6), true, true},
        {"UDP length below 12", ipWith(14 + 20 + 5, 11), true, true},
        {"UDP length past the IPv4 datagram", ipWith(14 + 20 + 5, 0xF0), true, true},
        {"UDP length 12: empty NPDU", ipWith(14 + 20 + 5, 12), true, true},
        {"Ethernet frame without its LLC octets", ethShortWire, false, true},
        {"unpadded Ethernet frame shorter than its length field", ethUnpaddedCut, false, true},
        {"Ethernet length field past the capture", ethLengthTooBig, false, true},
        {"Ethernet length field below 3", ethLengthBelow3, false, true},
        {"Ethernet length field 3: empty NPDU", ethLengthEmpty, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Parse(c.frame, c.ip, c.eth).kind, FrameKind::kNone) << c.name;
    }
}

// Virtual links and software devices on the same host do not pad to 60 octets:
// an I-Am of 34 octets and a Simple-ACK of 21 arrive as they are, padding may follow.
TEST(ParseCapturedFrame, UnpaddedEthernetFrameIsTaken) {
    const Bytes simpleAck = {0x01, 0x00, 0x20, 0x07};
    for (const Bytes& npdu : {kIAm, simpleAck, kWhoIs}) {
        Bytes frame = EthFrame(npdu);
        // Each NPDU is tried cut right after its last octet and again with three more octets;
        // either way iLength follows the length field, not the captured size.
        for (size_t size : {17 + npdu.size(), 17 + npdu.size() + 3}) {
            Bytes unpadded(frame.begin(), frame.begin() + static_cast<long>(size));
            CapturedNPDU parsed = Parse(unpadded, false, true);
            ASSERT_EQ(parsed.kind, FrameKind::kBACnetEthernet) << size << " octets";
            EXPECT_EQ(parsed.iOffset, 17);
            EXPECT_EQ(parsed.iLength, static_cast<int>(npdu.size()));
        }
    }
}

TEST(ParseCapturedFrame, WireLengthAbove1518IsDropped) {
    Bytes frame = EthFrame(kWhoIs);
    // The wire length alone decides here: the same 60 captured octets pass at 1518 and are dropped
    // at 1519.
    EXPECT_EQ(ParseCapturedFrame(frame.data(), 60, 1519, false, true, 47808).kind,
              FrameKind::kNone);
    EXPECT_EQ(ParseCapturedFrame(frame.data(), 60, 1518, false, true, 47808).kind,
              FrameKind::kBACnetEthernet);
}

// The engine's version test sorts out what is no BACnet NPDU: the poll looks at
// neither the LLC octets of an 802.3 frame nor the BVLC function of a datagram.
TEST(ParseCapturedFrame, NeitherLLCOctetsNorBVLCFunctionAreExamined) {
    Bytes otherLLC = EthFrame(kWhoIs);
    // The two octets after the length field hold other values, yet the NPDU is still taken at 17.
    otherLLC[14] = 0x42;
    otherLLC[15] = 0x42;
    CapturedNPDU eth = Parse(otherLLC);
    EXPECT_EQ(eth.kind, FrameKind::kBACnetEthernet);
    EXPECT_EQ(eth.iOffset, 17);
    EXPECT_EQ(eth.iLength, 8);

    Bytes forwarded = IPFrame(kIAm);
    // The BVLC header starts at 42, after the 14, 20 and 8 octets of the Ethernet, IPv4 and UDP
    // headers; its first two octets are replaced, yet the NPDU is still found at 46.
    const size_t bvlc = 14 + 20 + 8;
    forwarded[bvlc] = 0x00;
    forwarded[bvlc + 1] = 0x04;
    CapturedNPDU ip = Parse(forwarded);
    EXPECT_EQ(ip.kind, FrameKind::kBACnetIP);
    EXPECT_EQ(ip.iOffset, static_cast<int>(bvlc + 4));
    EXPECT_EQ(ip.iLength, static_cast<int>(kIAm.size()));
}
