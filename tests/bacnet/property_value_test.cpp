/*
 * Checks GetPropertyValue, which decodes one tagged value into display text according to the
 * property it belongs to, and reports through its count argument how many octets it used. A shared
 * case table drives three checks: full decoding with the expected text, count and debug-log line;
 * decoding of every truncated prefix; and a string cut short inside its content. Many kinds of
 * value give empty text and only write a log line, but the count still has to step over them.
 */
#include "bacnet/property_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug_log.h"

namespace {

// count is usually the value's own octets plus one that follows, whether or not that octet is
// present: {0x11} gives 2, and {0x21, 0x00} gives 3. A constructed value is counted exactly, as 7
// for its 7 octets.
struct DecodeCase {
    const char* name;
    std::vector<uint8_t> octets;
    uint8_t property;
    std::string text;
    int count;
    const char* log = nullptr;  // a part of the debug-log line, when one is written
};

// Renders each octet most significant bit first as "1," or "0,", trailing comma included. This is
// the form expected for the bit strings of properties 96 and 97; for example, Bits({0xA0}) is
// "1,0,1,0,0,0,0,0,".
std::string Bits(std::initializer_list<uint8_t> octets) {
    std::string text;
    for (uint8_t octet : octets) {
        for (int bit = 7; bit >= 0; bit--) {
            text += (octet >> bit) & 1 ? "1," : "0,";
        }
    }
    return text;
}

// 0x65 with an extension octet 0xFE, then a two-octet length 0x0100 = 256, then 256 content octets
// and one trailing octet. The expected count is 4 + 256 + 1 = 261.
std::vector<uint8_t> LongOctetString() {
    std::vector<uint8_t> octets = {0x65, 0xFE, 0x01, 0x00};
    octets.insert(octets.end(), 256, 0x4F);
    octets.push_back(0x4F);
    return octets;
}

const char* const kZeroLength = "Fyi ??. A zero (0) length string was returned";

// Built once as a function-local static, so both tests walk the same table.
const std::vector<DecodeCase>& Cases() {
    // A trailing 0x4F in many cases is an octet past the value that must not be read into it.
    // Status flags take the top four bits of the octet after the unused-bits count (0xA0 gives
    // true, false, true, false). Services supported shows at most five octets, and object types
    // supported always shows three, padded with zeros. A units value above 255 falls to the
    // getter's fallback, and a list for property 87 shows only its first value.
    static const std::vector<DecodeCase> cases = {
        {"boolean true", {0x11}, 0, "True", 2},
        {"boolean false", {0x10}, 0, "False", 2},
        {"context boolean", {0x19}, 0, "True", 2},
        {"unsigned 0", {0x21, 0x00}, 0, "0", 3},
        {"unsigned 500", {0x22, 0x01, 0xF4}, 0, "500", 4},
        {"unsigned of three octets", {0x23, 0x01, 0x00, 0x00}, 0, "65536", 5},
        {"unsigned of four octets", {0x24, 0xFF, 0xFF, 0xFF, 0xFF, 0x4F}, 0, "4294967295", 6},
        {"unsigned without content", {0x20, 0x4F}, 0, "", 2, "Error. Malformed packet 2195"},
        {"real", {0x44, 0x41, 0xAC, 0x00, 0x00}, 85, "21.500000", 6},
        {"real holding 0x4F", {0x44, 0x42, 0x4F, 0x00, 0x00, 0x4F}, 85, "51.750000", 6},
        {"real of three octets",
         {0x43, 0x01, 0x02, 0x03, 0x4F},
         85,
         "",
         5,
         "Error #2266 - Malformed packet, iLengthOfPropertyValue=3"},
        {"double", {0x55, 0x08, 0x40, 0x35, 0x80, 0, 0, 0, 0, 0}, 85, "21.500000", 11},
        {"double of four octets",
         {0x54, 0x01, 0x02, 0x03, 0x04, 0x4F},
         85,
         "",
         6,
         "Error. Malformed packet 2327"},
        {"signed holding 0x4F",
         {0x31, 0x4F, 0x4F},
         0,
         "",
         3,
         "ToDo: BACNET_APPLICATION_TAGS__SIGNED_INTEGER"},
        {"octet string holding 0x4F",
         {0x62, 0x4F, 0x4F, 0x4F},
         0,
         "",
         4,
         "ToDo: BACNET_APPLICATION_TAGS__OCTET_STRING"},
        {"octet string of a two-octet length", LongOctetString(), 0, "", 261},
        {"string, extended length", {0x75, 0x06, 0x00, 'H', 'e', 'l', 'l', 'o'}, 77, "Hello", 9},
        {"string, short form", {0x74, 0x00, 'A', 'B', 'C'}, 77, "ABC", 6},
        {"string, character set only", {0x71, 0x00}, 77, kZeroLength, 3},
        {"string, no content", {0x70, 0x4F}, 77, kZeroLength, 2},
        {"string, extended, no content", {0x75, 0x00}, 77, kZeroLength, 3},
        {"string, extended, character set only", {0x75, 0x01, 0x00}, 77, "", 4},
        {"string ends at a zero octet", {0x74, 0x00, 'A', 0x00, 'B'}, 77, "A", 6},
        {"string keeps Latin-1 octets", {0x73, 0x00, 0xE9, 0xFC}, 77, "\xE9\xFC", 5},
        {"status flags",
         {0x82, 0x04, 0xA0},
         111,
         "In-Alarm=[true], Fault=[false], Overriden=[true], Out-Of-Service=[false]",
         4},
        {"status flags, fault only",
         {0x82, 0x04, 0x40, 0x4F},
         111,
         "In-Alarm=[false], Fault=[true], Overriden=[false], Out-Of-Service=[false]",
         4},
        {"services supported",
         {0x85, 0x06, 0x01, 0x80, 0x00, 0x0B, 0x00, 0x01},
         97,
         Bits({0x80, 0x00, 0x0B, 0x00, 0x01}),
         9},
        {"services supported, seven octets",
         {0x85, 0x07, 0x03, 0x0B, 0x00, 0x05, 0x40, 0x00, 0x48, 0x4F},
         97,
         Bits({0x0B, 0x00, 0x05, 0x40, 0x00}),
         10},
        {"object types supported", {0x84, 0x05, 0xFF, 0x00, 0xA0}, 96, Bits({0xFF, 0x00, 0xA0}), 6},
        {"object types supported, short", {0x82, 0x05, 0xF0}, 96, Bits({0xF0, 0x00, 0x00}), 4},
        {"bit string of another property",
         {0x82, 0x07, 0x80, 0x4F},
         35,
         "",
         4,
         "ToDo: BACNET_APPLICATION_TAGS__BIT_STRING type=[event_enable]"},
        {"units", {0x91, 0x3E}, 117, "degrees-Celsius", 3},
        {"units of two octets", {0x92, 0x00, 0x3E}, 117, "degrees-Celsius", 4},
        {"units above 255", {0x92, 0x01, 0x00}, 117, "Unknow type", 4},
        {"event state", {0x91, 0x02}, 36, "offnormal", 3},
        {"object type", {0x91, 0x13}, 79, "Multi-state-value", 3},
        {"present value of a binary object", {0x91, 0x01}, 85, "1", 3},
        {"reliability", {0x91, 0x03}, 103, "under-range", 3},
        {"system status", {0x91, 0x00}, 112, "Operational", 3},
        {"system status outside its table", {0x91, 0x06}, 112, "", 3},
        {"enumeration of another property",
         {0x91, 0x00},
         107,
         "",
         3,
         "ToDo: BACNET_APPLICATION_TAGS__ENUMERATED type=[segmentation_supported] value=[0]"},
        {"object identifiers", {0xC4, 0, 0, 0, 1, 0xC4, 0, 0, 0, 2, 0x4F}, 76, "", 11},
        {"date",
         {0xA4, 0x6A, 0x05, 0x0D, 0x03, 0x4F},
         0,
         "",
         6,
         "ToDo: BACNET_APPLICATION_TAGS__DATE [0]=[A4] [1]=[6A] [2]=[05] [3]=[0D] "},
        {"time",
         {0xB4, 0x0C, 0x1E, 0x00, 0x00, 0x4F},
         0,
         "",
         6,
         "ToDo: BACNET_APPLICATION_TAGS__TIME [0]=[B4] [1]=[0C] [2]=[1E] [3]=[00] "},
        {"null", {0x00, 0x4F}, 0, "", 2},
        {"tag 13",
         {0xD1, 0x00, 0x4F},
         5,
         "",
         3,
         "FYI. GetPropertyValue, unimplamented type, cType=[05]"},
        {"list of values shows its first",
         {0x44, 0x41, 0xAC, 0x00, 0x00, 0x00, 0x44, 0x3F, 0x80, 0x00, 0x00, 0x4F},
         87,
         "21.500000",
         12},
        {"constructed value", {0x0E, 0x4E, 0x21, 0x05, 0x4F, 0x0F, 0x4F}, 0, "", 7},
        {"closing tag of a read-property answer",
         {0x44, 0x41, 0xAC, 0x00, 0x00, 0x3F},
         85,
         "21.500000",
         6},
        {"nothing before the closing tag", {0x3F}, 85, "", 1},
    };
    return cases;
}

// A fresh capture per case, so Contains sees only that case's lines. count starts at -1, so a
// decoder that never sets it fails.
TEST(GetPropertyValue, DecodesEachCase) {
    for (const DecodeCase& c : Cases()) {
        DebugLogCapture log;
        int count = -1;
        std::string text = GetPropertyValue(c.octets.data(), c.octets.size(), c.property, &count);
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(count, c.count) << c.name;
        if (c.log != nullptr) {
            EXPECT_TRUE(log.Contains(c.log)) << c.name << "\n" << log.Text();
        }
    }
}

// Every shorter prefix is decoded from an allocation of exactly its size, so
// that AddressSanitizer reports any read past it. A prefix yields the full
// text or none, and never claims more than its octets and one closing tag.
TEST(GetPropertyValue, EveryTruncationStaysInside) {
    for (const DecodeCase& c : Cases()) {
        for (size_t length = 0; length < c.octets.size(); length++) {
            std::vector<uint8_t> prefix(c.octets.begin(), c.octets.begin() + length);
            int count = -1;
            std::string text =
                GetPropertyValue(length ? prefix.data() : nullptr, length, c.property, &count);
            EXPECT_TRUE(text.empty() || text == c.text) << c.name << " cut to " << length;
            EXPECT_GE(count, 0) << c.name << " cut to " << length;
            EXPECT_LE(count, static_cast<int>(length) + 1) << c.name << " cut to " << length;
        }
    }
}

// The string declares more content octets than are present, and only 'H' and 'e' follow. The text
// is then empty, and the count is the five octets actually given rather than the declared length.
// A null count pointer is also accepted.
TEST(GetPropertyValue, CutShortValueConsumesTheRest) {
    const uint8_t hello[] = {0x75, 0x06, 0x00, 'H', 'e'};
    int count = -1;
    EXPECT_EQ(GetPropertyValue(hello, sizeof hello, 77, &count), "");
    EXPECT_EQ(count, 5);
    EXPECT_EQ(GetPropertyValue(hello, sizeof hello, 77, nullptr), "");
}

}  // namespace
