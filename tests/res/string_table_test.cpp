/*
 * Checks the compiled string table through FindStringTableText, which gives one id's text or null,
 * and StringTableEntries, which gives the whole list. Chosen texts must match byte for byte, ids
 * looked up at run time must be present and non-empty, and the list must be strictly ascending
 * with each entry found again at the same pointer. Every text is also scanned for printable ASCII
 * and for printf conversions, which the local ConversionLength parses. Two texts are formatted
 * with a value wider than 32 bits.
 */
#include "res/string_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace {

// One id and the exact text its lookup must give, trailing blanks and escape sequences included.
struct Expected {
    unsigned id;
    const char* text;
};

// Texts whose exact form matters to callers: blanks at the end, escapes, names that are
// parsed back or compared, and a sample of every kind of entry.
const Expected kExpected[] = {
    {101, "&About Ostrel..."},
    {103, "BACnet IP"},
    {104, "BACnet Ethernet "},
    {105, "BACnet MSTP"},
    {116, "Ostrel"},
    {113,
     "Can not create the BACnet reports. Please try again. \nIf this problem continues please "
     "contact technical support \n"},
    {120, "FYI. #007 - System starting up"},
    {212, "ERR. #011 - Can not open network device, Error Code : %lx\n"},
    {226, "ERR. $048 - Unknown property"},
    {249, "ERR. #%4s - Please contact support"},
    {271, "ERR. #038 - Can not create connection to send BACnet IP message. PacketSize=[%d] "},
    {255, "Add to monitor list"},
    {276,
     "Refresh\r\nThe refresh button updates the list of BACnet devices / elements on your "
     "network."},
    {279, " and elements"},
    {280,
     " set to refresh\r\n\r\nPlease click the options button below to change what gets "
     "refreshed."},
    {314,
     "A reject \\'Read Property Multiple\\' message was recived. Switching to use the "
     "alternative method"},
    {341,
     "This device has rejected a \\'Read Property Multiple\\' message that we have sent.<BR />An "
     "alternative slower method is being used that only reads specified properties of the "
     "device."},
    {352, "MSTP.Error #111 - Can not open the serial port "},
    {360, "MSTP.Error #101 - LostToken - assume that the token has been lost SilenceTimer=[%f.03]"},
    {376, " 1 Maunal - Life Safety (Highest)"},
    {381, "16 (Lowest)"},
    {383, "Property"},
    {384, "acked_transitions"},
    {483, "number_of_APDU_retries"},
    {494, "present_value"},
    {547, "zone_members"},
    {558, "Analog-input"},
    {566, "Device"},
    {575, "Multi-state-value"},
    {579, "Trend-log"},
    {580, "square-meters"},
    {670, "degrees-Celsius"},
    {717, "percent-obscuration-per-meter"},
    {724, "watts-per-square-meter-degree-kelvin"},
    {725, "no-fault-detected"},
    {734, "multi-state-fault"},
    {735, "normal"},
    {740, "life-safety-alarm"},
    {741, "other"},
    {750, "unrecognized_service"},
    {751, "Error device - "},
    {757, "Error vt "},
    {758, "ERR #2447, Unknown enum error class type"},
    {759, "other"},
    {797, "unknown_property"},
    {804, "write_access_denied"},
    {829, "True"},
    {830, "False"},
    {879, "Operational"},
    {884, "Backup in progress"},
    {888, "preempted by higher priority_task"},
    {890, "Device specific #%d"},
    {906,
     "<span style='color:red;'>Warrning: </span> Loading this report may take a few minutes as "
     "there are a lot of BACnet objects. "},
    {1124, "No-Data - We have not received an update for this property yet "},
};

// Stops at the first id with no entry, so the string compare below never receives a null pointer.
// A text that differs only in a trailing blank fails the compare.
TEST(StringTable, RepresentativeTextsAreExact) {
    for (const Expected& e : kExpected) {
        const char* text = FindStringTableText(e.id);
        ASSERT_NE(text, nullptr) << "id " << e.id;
        EXPECT_STREQ(text, e.text) << "id " << e.id;
    }
}

// Ids that the program looks up without a fixed text in the code: the FYI notes and messages
// with their long texts, the parts of composed boxes, the framework's validation messages.
TEST(StringTable, TextsLookedUpByIdExist) {
    const unsigned kIds[] = {113, 231, 232, 233, 254, 255, 276, 277,   278,   279,  280, 294,
                             313, 314, 315, 316, 317, 318, 319, 320,   321,   322,  323, 324,
                             325, 326, 327, 328, 329, 330, 331, 332,   333,   334,  335, 336,
                             338, 339, 340, 341, 342, 904, 906, 61712, 61714, 61719};
    for (unsigned id : kIds) {
        const char* text = FindStringTableText(id);
        ASSERT_NE(text, nullptr) << "id " << id;
        // An empty string would pass the null check, so the first character must not be the
        // terminator.
        EXPECT_NE(text[0], '\0') << "id " << id;
    }
    // Every name id of the enumeration tables, without gaps.
    const std::pair<unsigned, unsigned> kRanges[] = {{384, 547}, {558, 579}, {580, 724}, {725, 750},
                                                     {751, 804}, {879, 890}, {907, 921}};
    // Both ends of each pair are inclusive: {384, 547} checks 164 ids and {879, 890} checks 12.
    for (auto [first, last] : kRanges) {
        for (unsigned id = first; id <= last; ++id) {
            EXPECT_NE(FindStringTableText(id), nullptr) << "id " << id;
        }
    }
}

TEST(StringTable, TextsArePrintableAscii) {
    for (const StringTableEntry& e : StringTableEntries()) {
        for (const char* p = e.text; *p != '\0'; ++p) {
            // The cast keeps bytes of 0x80 and above large instead of negative, so they fall
            // outside 0x20 to 0x7E. Tab, newline and carriage return are the only control bytes
            // allowed.
            const unsigned char c = static_cast<unsigned char>(*p);
            EXPECT_TRUE((c >= 0x20 && c < 0x7F) || c == '\n' || c == '\r' || c == '\t')
                << "id " << e.id << " has octet " << static_cast<int>(c);
        }
    }
}

TEST(StringTable, IdsWithoutTextGiveNull) {
    // 548 and 805 lie one past the ends of the ranges {384, 547} and {751, 804} required above,
    // and 0xFFFFFFFFu is the largest unsigned value.
    for (unsigned id : {0u, 1u, 100u, 548u, 805u, 99999u, 0xFFFFFFFFu}) {
        EXPECT_EQ(FindStringTableText(id), nullptr) << "id " << id;
    }
}

TEST(StringTable, EntriesAreSortedUniqueAndFound) {
    auto entries = StringTableEntries();
    ASSERT_FALSE(entries.empty());
    for (size_t i = 1; i < entries.size(); ++i) {
        // A strictly ascending id at every index rules out both disorder and a repeated id.
        EXPECT_LT(entries[i - 1].id, entries[i].id) << "at index " << i;
    }
    for (const StringTableEntry& e : entries) {
        ASSERT_NE(e.text, nullptr);
        // Compares pointers: the lookup must return the entry's own text, not an equal copy.
        EXPECT_EQ(FindStringTableText(e.id), e.text) << "id " << e.id;
    }
}

TEST(StringTable, SixtyFourBitFreeSpaceTextsFormat) {
    // 5000000000 exceeds 4294967295, the largest 32-bit unsigned value, so a conversion that read
    // only 32 bits would print a different number.
    const unsigned long long big = 5000000000ULL;  // more than 32 bits hold
    char buf[512];
    // Text 123 takes the unsigned long long and then an int, while text 126 takes only the
    // unsigned long long.
    std::snprintf(buf, sizeof buf, FindStringTableText(123), big, 200);
    EXPECT_STREQ(buf,
                 "ERR. #003 - Not enough free hard drive space\nFree space: 5000000000 MB\n"
                 "Minimum required free space: 200 MB");
    std::snprintf(buf, sizeof buf, FindStringTableText(126), big);
    EXPECT_STREQ(buf, "FYI. #011 - Free space on write drive [5000000000]k");
}

// Length of the conversion that starts at s[0] == '%', or 0 when it is not one that
// the C library formats safely.
size_t ConversionLength(const char* s) {
    size_t i = 1;
    // "%%" is a literal percent sign, two characters long.
    if (s[i] == '%') {
        return 2;
    }
    // The '\0' check is needed because strchr also finds the terminator of its set, so the end of
    // the string would otherwise count as a flag. The same holds for the modifier and letter
    // checks below.
    while (s[i] != '\0' && std::strchr("-+ #0", s[i]) != nullptr) {
        ++i;
    }
    while (std::isdigit(static_cast<unsigned char>(s[i]))) {
        ++i;
    }
    if (s[i] == '.') {
        ++i;
        while (std::isdigit(static_cast<unsigned char>(s[i]))) {
            ++i;
        }
    }
    // The two-letter modifiers hh and ll are tried before the single letters. Reading s[i + 1]
    // stays in bounds because s[i] is not the terminator.
    if ((s[i] == 'h' && s[i + 1] == 'h') || (s[i] == 'l' && s[i + 1] == 'l')) {
        i += 2;
    } else if (s[i] != '\0' && std::strchr("hlLzjt", s[i]) != nullptr) {
        ++i;
    }
    // The letter set has no 'n', so "%n" gives 0. "%I64u" also gives 0, because 'I' is neither a
    // flag, a digit, a modifier nor a letter.
    if (s[i] == '\0' || std::strchr("diouxXeEfFgGaAcsp", s[i]) == nullptr) {
        return 0;
    }
    // The count includes the letter: for "%02X:" the flag 0 moves i to 2, the width 2 moves it to
    // 3, and X gives 4.
    return i + 1;
}

TEST(StringTable, EveryPercentStartsAValidConversion) {
    for (const StringTableEntry& e : StringTableEntries()) {
        if (e.id == 61714) {
            continue;  // the framework's "%1 and %2" placeholders, never given to printf
        }
        const std::string text = e.text;
        EXPECT_EQ(text.find("I64"), std::string::npos) << "id " << e.id << ": " << text;
        for (size_t pos = text.find('%'); pos != std::string::npos;) {
            const size_t len = ConversionLength(text.c_str() + pos);
            ASSERT_NE(len, 0u) << "id " << e.id << " at " << pos << ": " << text;
            // The search resumes after the whole conversion, so the second '%' of "%%" is not
            // taken as the start of another.
            pos = text.find('%', pos + len);
        }
    }
}

TEST(StringTable, ConversionCheckRejectsBadFormats) {
    EXPECT_EQ(ConversionLength("%I64u"), 0u);
    EXPECT_EQ(ConversionLength("%"), 0u);
    EXPECT_EQ(ConversionLength("% "), 0u);
    EXPECT_EQ(ConversionLength("%n"), 0u);
    EXPECT_EQ(ConversionLength("%%"), 2u);
    EXPECT_EQ(ConversionLength("%02X:"), 4u);
    EXPECT_EQ(ConversionLength("%llu"), 4u);
    // "%f.03" is the conversion "%f" followed by the plain text ".03", so its length is 2.
    EXPECT_EQ(ConversionLength("%f.03"), 2u);
}

}  // namespace
