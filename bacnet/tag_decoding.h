// BACnet tag octets, object identifiers and short unsigned values on the
// receiving side. Every function that reads octets is told how many there are
// and never reads past them.
#pragma once

#include <cstdint>

// Application tag numbers.
enum BACNET_APPLICATION_TAGS {
    BACNET_APPLICATION_TAGS__NULL = 0,
    BACNET_APPLICATION_TAGS__BOOLEAN = 1,
    BACNET_APPLICATION_TAGS__UNSIGNED_INT = 2,
    BACNET_APPLICATION_TAGS__SIGNED_INTEGER = 3,
    BACNET_APPLICATION_TAGS__REAL = 4,
    BACNET_APPLICATION_TAGS__DOUBLE = 5,
    BACNET_APPLICATION_TAGS__OCTET_STRING = 6,
    BACNET_APPLICATION_TAGS__CHARACTER_STRING = 7,
    BACNET_APPLICATION_TAGS__BIT_STRING = 8,
    BACNET_APPLICATION_TAGS__ENUMERATED = 9,
    BACNET_APPLICATION_TAGS__DATE = 10,
    BACNET_APPLICATION_TAGS__TIME = 11,
    BACNET_APPLICATION_TAGS__OBJECT_IDENTIFIER = 12,
};

// Bit 3: a context-specific tag.
bool IsContextTag(uint8_t cTag);
// Bits 7-4. 15 (an extended tag number, not followed) is logged.
uint8_t GetTagNumber(uint8_t cTag);
// Bits 2-0: length, value or type.
uint8_t GetLengthValueType(uint8_t cTag);
// The tag number and class of cTag with the length/value/type cLVT.
uint8_t MakeTagOctet(uint8_t cTag, uint8_t cLVT);

// The header of one tagged item as ASHRAE 135 20.2.1 encodes it.
struct BACnetTag {
    uint8_t cNumber = 0;         // tag number, the extended one included
    bool bContext = false;       // context-specific class
    uint8_t cLVT = 0;            // length/value/type bits of the tag octet
    bool bOpening = false;       // context opening tag
    bool bClosing = false;       // context closing tag
    int iHeaderLength = 0;       // tag octet, extended tag number and length octets
    int64_t iContentLength = 0;  // 0 for an application Boolean and for opening/closing tags
};

// Reads the header of the item at p. False when the header does not lie within
// the iLength octets or is not a valid header (an application tag with
// length/value/type 6 or 7). The content is not checked against iLength.
bool ParseTag(const uint8_t* p, int iLength, BACnetTag* pTag);

// Object type (bits 31-22) and instance (bits 21-0) of the 4 octets of an object
// identifier; 0 without a pointer or with fewer than 4 octets.
int32_t GetObjectTypeFromId(const uint8_t* pID, int iLength);
int32_t GetInstanceFromId(const uint8_t* pID, int iLength);

// An application Unsigned of one or two content octets at pValue. On success
// writes the octets of the value (tag and content) to *piCount; on failure
// returns 0 and leaves the count alone.
uint32_t DecodeUnsigned(const uint8_t* pValue, int iLength, int* piCount);
