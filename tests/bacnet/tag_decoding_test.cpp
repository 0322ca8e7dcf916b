/*
 * Unit tests for the BACnet tag helpers: octet field accessors, packing an object identifier into
 * a 10-bit type and a 22-bit instance, and decoders for unsigned values, object identifiers,
 * network numbers and tag headers. Most decoder cases are run again on every shorter prefix of
 * their octets. Each test therefore also proves that a cut-off buffer gives the failure result (0
 * or false) and never a partial value. ExtentToClosingTag comes last because it walks a run of
 * tags by the same header rules the ParseTag cases pin down.
 */
#include "bacnet/tag_decoding.h"

#include <gtest/gtest.h>

#include <vector>

#include "bacnet/packet_processing.h"
#include "bacnet/request_encoding.h"
#include "debug_log.h"

namespace {

TEST(TagOctets, FieldsAndMakeTagOctet) {
    // The class bit is 0x08: 0x29 has it and reads as a context tag, while 0x21 does not.
    EXPECT_TRUE(IsContextTag(0x29));
    EXPECT_FALSE(IsContextTag(0x21));
    // The length/value/type field is the low three bits, so 0x75 gives 5.
    EXPECT_EQ(GetLengthValueType(0x75), 5);
    // MakeTagOctet keeps the upper five bits and replaces the low three: 0x28 | 2 = 0x2A and 0x40
    // | 1 = 0x41.
    EXPECT_EQ(MakeTagOctet(0x29, 2), 0x2A);
    EXPECT_EQ(MakeTagOctet(0x44, 1), 0x41);
    {
        // 14 is the largest tag number that fits in the high nibble, so no debug message may be
        // logged for it.
        DebugLogCapture log;
        EXPECT_EQ(GetTagNumber(0xE1), 14);
        EXPECT_FALSE(log.Contains("#188"));
    }
    DebugLogCapture log;
    // A high nibble of 15 marks an extended tag number; GetTagNumber still returns 15 as read but
    // writes the #188 message to the debug log.
    EXPECT_EQ(GetTagNumber(0xF1), 15);
    EXPECT_TRUE(log.Contains("Programing bug. #188 - Tag number >= 15\nPlease contact support"));
}

TEST(ObjectIdentifier, TypeAndInstance) {
    struct Case {
        uint8_t octets[4];
        int32_t type;
        int32_t instance;
    } cases[] = {{{0x02, 0x00, 0x04, 0xD2}, 8, 1234},
                 {{0xFF, 0xC0, 0x00, 0x00}, 1023, 0},
                 {{0x00, 0x3F, 0xFF, 0xFF}, 0, 4194303}};
    for (const Case& c : cases) {
        // Type is the top 10 bits and instance the low 22: 0x020004D2 >> 22 = 8, and 0x020004D2 &
        // 0x3FFFFF = 0x4D2 = 1234.
        EXPECT_EQ(GetObjectTypeFromId(c.octets, 4), c.type);
        EXPECT_EQ(GetInstanceFromId(c.octets, 4), c.instance);
        uint32_t identifier = 0;
        // Encoding must rebuild the same big-endian 32-bit value, including both extremes of each
        // field.
        ASSERT_TRUE(EncodeObjectIdentifier(c.type, c.instance, &identifier));
        EXPECT_EQ(identifier, (uint32_t{c.octets[0]} << 24) | (c.octets[1] << 16) |
                                  (c.octets[2] << 8) | c.octets[3]);
    }
    // A null buffer or fewer than four octets gives 0 instead of a value.
    EXPECT_EQ(GetObjectTypeFromId(nullptr, 4), 0);
    EXPECT_EQ(GetInstanceFromId(cases[0].octets, 3), 0);
    uint32_t identifier = 0;
    // A type above 1023, an instance above 4194303 (2^22 - 1) and negative values are all refused.
    EXPECT_FALSE(EncodeObjectIdentifier(1024, 0, &identifier));
    EXPECT_FALSE(EncodeObjectIdentifier(-1, 0, &identifier));
    EXPECT_FALSE(EncodeObjectIdentifier(0, 4194304, &identifier));
    EXPECT_FALSE(EncodeObjectIdentifier(0, -1, &identifier));
}

TEST(DecodeUnsigned, OneOrTwoOctets) {
    // Accepted inputs are application or context tag 2 with one or two content octets. For
    // example, 0x22 0x01 0xF4 gives 0x01F4 = 500 and a count of 3 (header plus content). Three
    // content octets, no content octets and application tag 9 are refused.
    struct Case {
        std::vector<uint8_t> octets;
        uint32_t value;
        int count;  // -1: refused, the count untouched
    } cases[] = {{{0x21, 0x00}, 0, 2},
                 {{0x22, 0x01, 0xF4}, 500, 3},
                 {{0x2A, 0x01, 0x2C}, 300, 3},
                 {{0x23, 0x01, 0x00, 0x00}, 0, -1},
                 {{0x20}, 0, -1},
                 {{0x91, 0x01}, 0, -1}};
    // Every prefix of every case is tried, and only the whole input may succeed; a refused or
    // cut-off input must return 0 and leave count at its -1 sentinel.
    for (const auto& c : cases) {
        for (size_t length = 0; length <= c.octets.size(); length++) {
            std::vector<uint8_t> prefix(c.octets.begin(), c.octets.begin() + length);
            int count = -1;
            uint32_t value = DecodeUnsigned(prefix.data(), length, &count);
            bool whole = length == c.octets.size();
            EXPECT_EQ(value, whole ? c.value : 0);
            EXPECT_EQ(count, whole ? c.count : -1);
        }
    }
    // With no place to report the count, the call returns 0.
    EXPECT_EQ(DecodeUnsigned(cases[0].octets.data(), 2, nullptr), 0u);
}

TEST(DecodeObjectIdentifier, ContextZeroOrApplicationTwelve) {
    // Only context tag 0 or application tag 12 with exactly four content octets decodes, returning
    // 5 octets used; context tag 1, context tag 12 and a length of 3 return 0.
    struct Case {
        std::vector<uint8_t> octets;
        int result;
    } cases[] = {{{0x0C, 0x02, 0x00, 0x04, 0xD2}, 5},
                 {{0xC4, 0x02, 0x00, 0x04, 0xD2}, 5},
                 {{0x1C, 0x02, 0x00, 0x04, 0xD2}, 0},
                 {{0xCC, 0x02, 0x00, 0x04, 0xD2}, 0},
                 {{0xC3, 0x02, 0x00, 0x04, 0xD2}, 0}};
    for (const auto& c : cases) {
        for (size_t length = 0; length <= c.octets.size(); length++) {
            std::vector<uint8_t> prefix(c.octets.begin(), c.octets.begin() + length);
            int32_t type = -1, instance = -1;
            int result = DecodeObjectIdentifier(&type, &instance, prefix.data(), length);
            bool whole = length == c.octets.size();
            EXPECT_EQ(result, whole ? c.result : 0);
            // The outputs are compared only when a call succeeds.
            if (result == 5) {
                EXPECT_EQ(type, 8);
                EXPECT_EQ(instance, 1234);
            }
        }
    }
    int32_t type = 0;
    // A null instance pointer makes the decode fail even when the octets are valid.
    EXPECT_EQ(DecodeObjectIdentifier(&type, nullptr, cases[0].octets.data(), 5), 0);
}

TEST(DecodeNetworkNumber, BigEndian) {
    const uint8_t octets[] = {0x01, 0x2C};
    uint16_t network = 0;
    // 0x01 0x2C read big-endian is 300, and two octets are used.
    EXPECT_EQ(DecodeNetworkNumber(&network, octets, 2), 2);
    EXPECT_EQ(network, 300);
    // Too few octets or either pointer null returns 0.
    EXPECT_EQ(DecodeNetworkNumber(&network, octets, 1), 0);
    EXPECT_EQ(DecodeNetworkNumber(nullptr, octets, 2), 0);
    EXPECT_EQ(DecodeNetworkNumber(&network, nullptr, 2), 0);
}

TEST(ParseTag, ExtendedNumbersAndLengths) {
    // header is the number of octets before the content, and content is the length ParseTag
    // reports. ParseTag succeeds even when the content is not in the buffer, as with 0x75 0x06.
    struct Case {
        std::vector<uint8_t> octets;
        uint8_t number;
        int header;
        int64_t content;
    } cases[] = {{{0x11}, 1, 1, 0},
                 {{0x19, 0x01}, 1, 1, 1},
                 {{0x75, 0x06}, 7, 2, 6},
                 {{0x65, 0xFE, 0x01, 0x00}, 6, 4, 256},
                 {{0x65, 0xFF, 0x00, 0x01, 0x00, 0x00}, 6, 6, 65536},
                 {{0xF9, 0x20, 0x05}, 0x20, 2, 1},
                 {{0x4E}, 4, 1, 0}};
    // Length field 5 means an extended length. A following octet below 0xFE holds the length
    // itself; 0xFE announces two more octets (0x0100 = 256, header 4) and 0xFF four more
    // (0x00010000 = 65536, header 6). A high nibble of 15 takes the tag number from the next
    // octet, so 0xF9 0x20 is context tag 0x20 with length 1. 0x11 is an application Boolean with
    // its value in the tag, hence content 0, and 0x4E is opening tag 4.
    for (const auto& c : cases) {
        BACnetTag tag;
        ASSERT_TRUE(ParseTag(c.octets.data(), c.octets.size(), &tag));
        EXPECT_EQ(tag.cNumber, c.number);
        EXPECT_EQ(tag.iHeaderLength, c.header);
        EXPECT_EQ(tag.iContentLength, c.content);
        // Any buffer that ends inside the header must fail.
        for (size_t length = 0; length < static_cast<size_t>(c.header); length++) {
            std::vector<uint8_t> prefix(c.octets.begin(), c.octets.begin() + length);
            EXPECT_FALSE(ParseTag(prefix.data(), length, &tag));
        }
    }
    BACnetTag tag;
    // 0x46 has the application class with length field 6, which ParseTag refuses; 0x4E, the same
    // octet with the class bit set, parsed above as an opening tag.
    const uint8_t invalid[] = {0x46};
    EXPECT_FALSE(ParseTag(invalid, 1, &tag));
}

// The walk from just after an opening tag 3E reads each item as ParseTag does.
TEST(ExtentToClosingTag, StepsOverItemsAsParseTagReadsThem) {
    // extent counts the octets from the start of the buffer up to and including the matching
    // closing tag 3F, or is 0 when none is found.
    struct Case {
        const char* name;
        std::vector<uint8_t> octets;
        int extent;
    } cases[] = {
        {"empty value", {0x3F}, 1},
        {"real", {0x44, 0x41, 0xAC, 0x00, 0x00, 0x3F}, 6},
        {"Boolean in the tag, then closing", {0x11, 0x3F}, 2},
        {"string holding 3F", {0x75, 0x02, 0x00, 0x3F, 0x3F}, 5},
        {"two-octet length", {0x65, 0xFE, 0x00, 0x01, 0x3F, 0x3F}, 6},
        {"nested 3 inside", {0x3E, 0x21, 0x05, 0x3F, 0x3F}, 5},
        {"extended tag numbers", {0xF9, 0x20, 0x01, 0xFE, 0x20, 0xFF, 0x20, 0x3F}, 8},
        {"other closing tag", {0x21, 0x05, 0x4F}, 0},
        {"content past the end", {0x44, 0x41, 0xAC, 0x3F}, 0},
        {"no closing tag", {0x21, 0x05}, 0},
        {"application tag 6 is no tag", {0x26, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x3F}, 0},
        {"application Boolean 7 is no tag", {0x17, 0x3F}, 0},
    };
    // Content is skipped by its length, which is why a 3F inside a string or after a two-octet
    // length is not taken as the end, and why a nested 3E…3F pair is stepped over whole.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExtentToClosingTag(c.octets.data(), static_cast<int>(c.octets.size()), 3),
                  c.extent);
        // Each case that finds its closing tag must give 0 when the buffer is cut anywhere before
        // its end, so the walk never reports a closing tag it has not fully read.
        for (size_t length = 0; c.extent > 0 && length < c.octets.size(); length++) {
            EXPECT_EQ(ExtentToClosingTag(c.octets.data(), static_cast<int>(length), 3), 0);
        }
    }
}

}  // namespace
