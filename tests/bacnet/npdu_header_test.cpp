/*
 * Checks DecodeNpduHeader, which parses the network-layer header in front of an APDU. It fills an
 * NpduHeader and returns the first NpduRefusal that applies, or kNone. Each case fixes the header
 * length reached, the source network and the kept source address. Every accepted frame is also cut
 * at each shorter length, to show that a truncated header is never accepted.
 */
#include "bacnet/npdu_header.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DecodeNpduHeader, AcceptsOrRefusesWithTheFirstReason) {
    // headerLength is the offset the decoder had reached, and it is checked for refused frames
    // too: 1 after a bad version, 2 when a control bit refuses the frame, and 5 once DLEN points
    // past the end.
    struct Case {
        const char* name;
        std::vector<uint8_t> octets;
        NpduRefusal refusal;
        int headerLength;
        uint16_t SNET;
        // With SLEN 10 the address is stepped over and cSLEN stays 0, so SADR compares as empty
        // while the header length still counts all ten octets (5 + 10 = 15).
        std::vector<uint8_t> SADR;
    } cases[] = {
        {"local", {0x01, 0x00, 0x10}, NpduRefusal::kNone, 2, 0, {}},
        {"DNET, DLEN 0, hop count",
         {0x01, 0x20, 0xFF, 0xFF, 0x00, 0xFF, 0x30},
         NpduRefusal::kNone,
         6,
         0,
         {}},
        {"DNET with DADR, SNET with SADR",
         {0x01, 0x28, 0x00, 0x05, 0x01, 0x07, 0x00, 0x02, 0x02, 0x0A, 0x0B, 0xFE, 0x30},
         NpduRefusal::kNone,
         12,
         2,
         {0x0A, 0x0B}},
        {"SLEN beyond nine is stepped over, not kept",
         {0x01, 0x08, 0x00, 0x03, 0x0A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x30},
         NpduRefusal::kNone,
         15,
         3,
         {}},
        {"version 2", {0x02, 0x00, 0x10}, NpduRefusal::kVersion, 1, 0, {}},
        {"expects a reply", {0x01, 0x04, 0x10}, NpduRefusal::kExpectsReply, 2, 0, {}},
        {"control bit 4", {0x01, 0x10, 0x10}, NpduRefusal::kControlBit4, 2, 0, {}},
        {"SNET one octet", {0x01, 0x08, 0x07}, NpduRefusal::kNoSourceNetwork, 2, 0, {}},
        {"SLEN 0", {0x01, 0x08, 0x00, 0x02, 0x00, 0x30}, NpduRefusal::kZeroSourceLength, 5, 2, {}},
        {"control bit 6", {0x01, 0x40, 0x10}, NpduRefusal::kControlBit6, 2, 0, {}},
        {"network message", {0x01, 0x80, 0x01}, NpduRefusal::kControlBit7, 2, 0, {}},
        {"DLEN past the end", {0x01, 0x20, 0x00, 0x05, 0x03, 0x01}, NpduRefusal::kShort, 5, 0, {}},
        {"no APDU", {0x01, 0x00}, NpduRefusal::kShort, 2, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NpduHeader header;
        EXPECT_EQ(DecodeNpduHeader(c.octets.data(), static_cast<int>(c.octets.size()), &header),
                  c.refusal);
        EXPECT_EQ(header.iHeaderLength, c.headerLength);
        EXPECT_EQ(header.iSNET, c.SNET);
        // cSLEN bounds the comparison, so only the address octets actually kept are checked.
        EXPECT_EQ(std::vector<uint8_t>(header.cSADR, header.cSADR + header.cSLEN), c.SADR);
        // Every shorter prefix of an accepted frame is refused.
        for (size_t length = 0; c.refusal == NpduRefusal::kNone && length < c.octets.size();
             length++) {
            std::vector<uint8_t> prefix(c.octets.begin(), c.octets.begin() + length);
            EXPECT_NE(DecodeNpduHeader(prefix.data(), static_cast<int>(length), &header),
                      NpduRefusal::kNone);
        }
    }
    // The octets where SNET should be, for the log, with 0 past the end.
    NpduHeader header;
    // SNET needs two octets after the control octet, and only one is present. The second copied
    // octet therefore reads as 0.
    const uint8_t shortSNET[] = {0x01, 0x08, 0x07};
    ASSERT_EQ(DecodeNpduHeader(shortSNET, 3, &header), NpduRefusal::kNoSourceNetwork);
    EXPECT_EQ(header.cAtSNET[0], 0x07);
    EXPECT_EQ(header.cAtSNET[1], 0x00);
}

}  // namespace
