/*
 * Checks the lookup functions that turn numeric enumeration values into display texts and back.
 * Each getter is tried on named values, on gaps inside its table and on values past its end, where
 * it returns a fallback text of its own. GetObjectTypeFromName is checked as the inverse of
 * GetObjectTypeName, and the property, units and error-code tables are checked against the string
 * resources they draw from. GetErrorText is fed error PDUs both whole and cut short, and must stay
 * inside the octets it is given.
 */
#include "bacnet/enum_texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/strings.h"

namespace {

TEST(EnumTexts, NamesAndFallbacks) {
    // Each case pairs a text already produced by a getter with the text expected. The fallbacks
    // differ in spelling, case and trailing space from getter to getter, and some are empty, so
    // they are matched exactly. Abort reasons show three ranges: 0 to 4 are named, 5 to 63 give an
    // empty text, and 64 and above are formatted, as in "Device specific #255".
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {GetPropertyName(0), "acked_transitions"},
        {GetPropertyName(1), "ack_required"},
        {GetPropertyName(73), "number_of_APDU_retries"},
        {GetPropertyName(85), "present_value"},
        {GetPropertyName(147), "window_interval"},
        {GetPropertyName(165), "zone_members"},
        {GetPropertyName(168), "profile_name"},
        {GetPropertyName(8), "unknow type"},
        {GetPropertyName(80), "unknow type"},
        {GetPropertyName(105), "unknow type"},
        {GetPropertyName(169), "unknow type"},
        {GetObjectTypeName(0), "Analog-input"},
        {GetObjectTypeName(19), "Multi-state-value"},
        {GetObjectTypeName(22), "Life-safety-zone"},
        {GetObjectTypeName(18), "Unknow type"},
        {GetObjectTypeName(23), "Unknow type"},
        {GetObjectTypeName(-1), "Unknow type"},
        {GetUnitsName(62), "degrees-Celsius"},
        {GetUnitsName(95), "no-units"},
        {GetUnitsName(144), "percent-obscuration-per-meter"},
        {GetUnitsName(145), "Unknow type"},
        {GetReliabilityName(9), "multi-state-fault"},
        {GetReliabilityName(10), "Unknow type"},
        {GetEventStateName(5), "life-safety-alarm"},
        {GetEventStateName(6), "Unknow type"},
        {GetDeviceStatusName(5), "Backup in progress"},
        {GetDeviceStatusName(6), ""},
        {GetRejectReasonName(9), "unrecognized_service"},
        {GetRejectReasonName(10), "unknow "},
        {GetAbortReasonName(0), "Other"},
        {GetAbortReasonName(4), "segmentation not supported"},
        {GetAbortReasonName(5), ""},
        {GetAbortReasonName(63), ""},
        {GetAbortReasonName(64), "Device specific #64"},
        {GetAbortReasonName(255), "Device specific #255"},
        {GetErrorCodeName(0), "other"},
        {GetErrorCodeName(32), "unknown_property"},
        {GetErrorCodeName(33), ""},
        {GetErrorCodeName(46), "invalid_configuration_data"},
        {GetErrorCodeName(47), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, c.expected);
    }
}

// The empty string yields 0, the same result as a real Analog-input name, so a failed parse cannot
// be told apart from type 0 here.
TEST(EnumTexts, ObjectTypeFromName) {
    struct Case {
        const char* text;
        int32_t type;
    } cases[] = {{"Multi-state-value 3 (Fan)", 19},
                 {"Life-safety-zone 1", 22},
                 {"Device", 8},
                 {"analog-input", 0},
                 {"", 0},
                 {"Trend-log 4", 20},
                 {"Binary-output 2", 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetObjectTypeFromName(c.text), c.type) << c.text;
    }
    // Round trip over types 0 to 22, skipping 18, which GetObjectTypeName maps to its fallback.
    // The appended " 7" shows that the parse ignores whatever follows the name, as with
    // "Multi-state-value 3 (Fan)".
    for (int32_t type = 0; type <= 22; type++) {
        if (type != 18) {
            EXPECT_EQ(GetObjectTypeFromName(GetObjectTypeName(type) + " 7"), type);
        }
    }
}

// Each table uses every string id of its range exactly once.
TEST(EnumTexts, TablesCoverTheirStringIds) {
    // firstId to lastId is an inclusive range of string resource ids. fallback is the getter's
    // text for values without a name, and it is left out of the comparison.
    struct Table {
        const char* name;
        std::vector<std::string> texts;
        unsigned firstId;
        unsigned lastId;
        std::string fallback;
    };
    std::vector<Table> tables = {{"properties", {}, 384, 547, "unknow type"},
                                 {"units", {}, 580, 724, "Unknow type"},
                                 {"error codes", {}, 759, 804, ""}};
    // Every value an octet can hold is looked up. The named texts must then be exactly the
    // resources in each range: 164 for properties, 145 for units (values 0 to 144) and 46 for
    // error codes.
    for (int value = 0; value <= 255; value++) {
        tables[0].texts.push_back(GetPropertyName(value));
        tables[1].texts.push_back(GetUnitsName(value));
        tables[2].texts.push_back(GetErrorCodeName(value));
    }
    for (const Table& table : tables) {
        // A multiset keeps duplicates, so two values mapped to one resource make the sides unequal
        // instead of merging.
        std::multiset<std::string> named;
        for (const std::string& text : table.texts) {
            if (text != table.fallback) {
                named.insert(text);
            }
        }
        std::multiset<std::string> expected;
        for (unsigned id = table.firstId; id <= table.lastId; id++) {
            expected.insert(LoadResString(id));
        }
        EXPECT_EQ(named, expected) << table.name;
    }
}

// The cases differ in the fourth octet (the class) or the sixth (the code), or in the tag octets
// before them. Class 7 has no name and gives the ERR #2447 text with the code name run on. Code
// 0x21 gives an empty name, so the text ends after the dash. A 0x21 tag in place of 0x91 before
// the code still yields the class text, while a changed tag before the class, or before the code
// value, falls to "Unknow error".
TEST(GetErrorText, ClassAndCode) {
    struct Case {
        std::vector<uint8_t> pdu;
        std::string text;
    } cases[] = {
        {{0x07, 0x0C, 0x91, 0x01, 0x91, 0x1F}, "Error object - unknown_object"},
        {{0x07, 0x0C, 0x91, 0x02, 0x91, 0x20}, "Error property - unknown_property"},
        {{0x07, 0x0C, 0x91, 0x07, 0x91, 0x1F},
         "ERR #2447, Unknown enum error class typeunknown_object"},
        {{0x07, 0x0C, 0x91, 0x02, 0x91, 0x21}, "Error property - "},
        {{0x07, 0x0C, 0x91, 0x06, 0x91, 0x00}, "Error vt other"},
        {{0x07, 0x0C, 0x91, 0x02, 0x21, 0x20}, "Error property - "},
        {{0x07, 0x0C, 0x99, 0x01, 0x91, 0x1F}, "Unknow error"},
        {{0x07, 0x0C, 0x21, 0x01, 0x91, 0x1F}, "Unknow error"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetErrorText(c.pdu.data(), c.pdu.size()), c.text);
        // Cut short: the class alone once it is there, never a read past the octets.
        for (size_t length = 0; length < c.pdu.size(); length++) {
            std::vector<uint8_t> prefix(c.pdu.begin(), c.pdu.begin() + length);
            std::string text = GetErrorText(prefix.data(), length);
            // rfind(text, 0) == 0 holds only when text is a leading part of the full text, and the
            // empty string counts as one.
            EXPECT_EQ(c.text.rfind(text, 0) == 0 || text == "Unknow error", true)
                << c.text << " cut to " << length << ": " << text;
        }
    }
    // A null pointer with a nonzero length gives the same fallback as a malformed PDU.
    EXPECT_EQ(GetErrorText(nullptr, 6), "Unknow error");
}

}  // namespace
