#include "bacnet/property_value.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "bacnet/c_number.h"
#include "bacnet/enum_texts.h"
#include "bacnet/tag_decoding.h"
#include "core/logging.h"
#include "core/strings.h"

namespace {

constexpr uint8_t kPropertyEventState = 36;
constexpr uint8_t kPropertyObjectType = 79;
constexpr uint8_t kPropertyPresentValue = 85;
constexpr uint8_t kPropertyObjectTypesSupported = 96;
constexpr uint8_t kPropertyServicesSupported = 97;
constexpr uint8_t kPropertyReliability = 103;
constexpr uint8_t kPropertyStatusFlags = 111;
constexpr uint8_t kPropertySystemStatus = 112;
constexpr uint8_t kPropertyUnits = 117;

// The received octets of one value and the header of its first item, whose
// content lies within the octets.
struct Item {
    const uint8_t* p;
    int n;
    BACnetTag tag;
    int Content() const { return tag.iHeaderLength; }
    int ContentLength() const { return static_cast<int>(tag.iContentLength); }
    int End() const { return Content() + ContentLength(); }
    uint8_t At(int offset) const { return p[offset]; }
};

// Octets from the start of the value up to and including the closing tag of the
// enclosing context, walking the items behind the first one by their stated
// lengths: n + 1 when the data ends behind a whole value (its closing tag not
// received), n when it ends inside one.
int ValueCount(const uint8_t* p, int n, int position, int depth) {
    while (position < n) {
        BACnetTag tag;
        if (!ParseTag(p + position, n - position, &tag)) {
            return n;
        }
        if (tag.bClosing && depth == 0) {
            return position + tag.iHeaderLength;
        }
        depth += tag.bOpening ? 1 : tag.bClosing ? -1 : 0;
        int64_t end = position + tag.iHeaderLength + tag.iContentLength;
        if (end > n) {
            return n;
        }
        position = static_cast<int>(end);
    }
    return depth == 0 ? n + 1 : n;
}

struct Value {
    std::string text;
    bool shown;  // false: step over without a text
};

Value NotShown() {
    return {"", false};
}

// The item's content big-endian; the content is 1 to 4 octets.
uint32_t BigEndian(const Item& v) {
    uint32_t value = 0;
    for (int offset = v.Content(); offset < v.End(); offset++) {
        value = (value << 8) | v.At(offset);
    }
    return value;
}

// The bits of count octets of a bit string from the octet behind the unused-bits
// octet, as "1," and "0," from bit 7 down; octets the device did not send are 0.
std::string BitItems(const Item& v, int count) {
    std::string text;
    for (int index = 1; index <= count; index++) {
        uint8_t octet = index < v.ContentLength() ? v.At(v.Content() + index) : 0;
        for (int bit = 7; bit >= 0; bit--) {
            text += (octet >> bit) & 1 ? "1," : "0,";
        }
    }
    return text;
}

Value DecodeUnsignedValue(const Item& v) {
    if (v.ContentLength() < 1 || v.ContentLength() > 4) {
        WriteDebugLog("Error. Malformed packet 2195");
        return NotShown();
    }
    return {std::to_string(BigEndian(v)), true};
}

Value DecodeReal(const Item& v) {
    if (v.ContentLength() != 4) {
        WriteDebugLog("Error #2266 - Malformed packet, iLengthOfPropertyValue=%d",
                      v.ContentLength());
        return NotShown();
    }
    return {FormatFixed(std::bit_cast<float>(BigEndian(v))), true};
}

Value DecodeDouble(const Item& v) {
    if (v.tag.cLVT != 5 || v.ContentLength() != 8) {
        WriteDebugLog("Error. Malformed packet 2327");
        return NotShown();
    }
    uint64_t bits = 0;
    for (int offset = v.Content(); offset < v.End(); offset++) {
        bits = (bits << 8) | v.At(offset);
    }
    return {FormatFixed(std::bit_cast<double>(bits)), true};
}

Value DecodeCharacterString(const Item& v) {
    bool extended = v.tag.cLVT == 5;
    int length = v.ContentLength();
    if (length == 0 || (length == 1 && !extended)) {
        return {"Fyi ??. A zero (0) length string was returned", true};
    }
    // The first content octet is the character set; the characters follow it
    // up to the first zero octet.
    const char* first = reinterpret_cast<const char*>(v.p + v.Content() + 1);
    const char* end = reinterpret_cast<const char*>(v.p + v.End());
    return {std::string(first, std::find(first, end, '\0')), true};
}

Value DecodeBitString(const Item& v, uint8_t cPropertyID) {
    if (cPropertyID == kPropertyStatusFlags) {
        uint8_t flags = v.ContentLength() >= 2 ? v.At(v.Content() + 1) : 0;
        auto flag = [flags](int bit) { return (flags >> bit) & 1 ? "true" : "false"; };
        char text[128];
        snprintf(text, sizeof text,
                 "In-Alarm=[%s], Fault=[%s], Overriden=[%s], Out-Of-Service=[%s]", flag(7), flag(6),
                 flag(5), flag(4));
        return {text, true};
    }
    if (cPropertyID == kPropertyServicesSupported) {
        return {BitItems(v, 5), true};
    }
    if (cPropertyID == kPropertyObjectTypesSupported) {
        return {BitItems(v, 3), true};
    }
    WriteDebugLog("ToDo: BACNET_APPLICATION_TAGS__BIT_STRING type=[%s]",
                  GetPropertyName(cPropertyID).c_str());
    return NotShown();
}

// The name of an enumerated value from an 8-bit table; larger values are
// outside every table and get its fallback.
std::string EnumName(uint32_t value, std::string (*name)(uint8_t), const char* fallback) {
    return value <= 255 ? name(static_cast<uint8_t>(value)) : std::string(fallback);
}

Value DecodeEnumerated(const Item& v, uint8_t cPropertyID) {
    if (v.ContentLength() < 1 || v.ContentLength() > 4) {
        WriteDebugLog("Error. Malformed packet, enumerated value of %d octets", v.ContentLength());
        return NotShown();
    }
    uint32_t value = BigEndian(v);
    switch (cPropertyID) {
        case kPropertyEventState:
            return {EnumName(value, GetEventStateName, "Unknow type"), true};
        case kPropertyObjectType:
            return {GetObjectTypeName(value <= 1023 ? static_cast<int32_t>(value) : -1), true};
        case kPropertyPresentValue:
            return {std::to_string(value), true};
        case kPropertyReliability:
            return {EnumName(value, GetReliabilityName, "Unknow type"), true};
        case kPropertySystemStatus:
            return {EnumName(value, GetDeviceStatusName, ""), true};
        case kPropertyUnits:
            return {EnumName(value, GetUnitsName, "Unknow type"), true};
    }
    WriteDebugLog("ToDo: BACNET_APPLICATION_TAGS__ENUMERATED type=[%s] value=[%u]",
                  GetPropertyName(cPropertyID).c_str(), value);
    return NotShown();
}

void LogDateOrTime(const Item& v, const char* name) {
    uint8_t octets[4] = {};
    std::copy_n(v.p, std::min(v.n, 4), octets);
    WriteDebugLog("ToDo: BACNET_APPLICATION_TAGS__%s [0]=[%02X] [1]=[%02X] [2]=[%02X] [3]=[%02X] ",
                  name, octets[0], octets[1], octets[2], octets[3]);
}

Value DecodeItem(const Item& v, uint8_t cPropertyID) {
    if (v.tag.bOpening) {
        return NotShown();  // a constructed value
    }
    switch (GetTagNumber(v.At(0))) {
        case BACNET_APPLICATION_TAGS__NULL:
            return NotShown();
        case BACNET_APPLICATION_TAGS__BOOLEAN:
            return {LoadResString(GetLengthValueType(v.At(0)) != 0 ? 829 : 830), true};
        case BACNET_APPLICATION_TAGS__UNSIGNED_INT:
            return DecodeUnsignedValue(v);
        case BACNET_APPLICATION_TAGS__SIGNED_INTEGER:
            WriteDebugLog("ToDo: BACNET_APPLICATION_TAGS__SIGNED_INTEGER");
            return NotShown();
        case BACNET_APPLICATION_TAGS__REAL:
            return DecodeReal(v);
        case BACNET_APPLICATION_TAGS__DOUBLE:
            return DecodeDouble(v);
        case BACNET_APPLICATION_TAGS__OCTET_STRING:
            WriteDebugLog("ToDo: BACNET_APPLICATION_TAGS__OCTET_STRING");
            return NotShown();
        case BACNET_APPLICATION_TAGS__CHARACTER_STRING:
            return DecodeCharacterString(v);
        case BACNET_APPLICATION_TAGS__BIT_STRING:
            return DecodeBitString(v, cPropertyID);
        case BACNET_APPLICATION_TAGS__ENUMERATED:
            return DecodeEnumerated(v, cPropertyID);
        case BACNET_APPLICATION_TAGS__DATE:
            LogDateOrTime(v, "DATE");
            return NotShown();
        case BACNET_APPLICATION_TAGS__TIME:
            LogDateOrTime(v, "TIME");
            return NotShown();
        case BACNET_APPLICATION_TAGS__OBJECT_IDENTIFIER:
            return NotShown();  // passed over, one or a list
    }
    WriteDebugLog("FYI. GetPropertyValue, unimplamented type, cType=[%02X]", cPropertyID);
    return NotShown();
}

}  // namespace

std::string GetPropertyValue(const uint8_t* pValue, int iLength, uint8_t cPropertyID,
                             int* piCount) {
    if (piCount == nullptr) {
        return "";
    }
    *piCount = 0;
    if (pValue == nullptr || iLength < 1) {
        return "";
    }
    Item v{pValue, iLength, {}};
    if (!ParseTag(pValue, iLength, &v.tag)) {
        WriteDebugLog("Error. Malformed packet, bad tag [%02X] iLength=[%d]", pValue[0], iLength);
        *piCount = iLength;
        return "";
    }
    if (v.tag.bClosing) {
        *piCount = v.tag.iHeaderLength;  // no value before the closing tag
        return "";
    }
    // The class bit is not examined: a Boolean's value is in its tag octet.
    if ((pValue[0] >> 4) == BACNET_APPLICATION_TAGS__BOOLEAN) {
        v.tag.iContentLength = 0;
    }
    if (v.tag.iContentLength > iLength || v.End() > iLength) {
        WriteDebugLog("Error. Malformed packet, value cut short, cTag=[%02X] iLength=[%d]",
                      pValue[0], iLength);
        *piCount = iLength;
        return "";
    }
    Value value = DecodeItem(v, cPropertyID);
    *piCount = ValueCount(pValue, iLength, v.End(), v.tag.bOpening ? 1 : 0);
    return value.shown ? value.text : "";
}
