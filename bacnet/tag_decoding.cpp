#include "bacnet/tag_decoding.h"

#include "bacnet/octet_reader.h"
#include "core/logging.h"

bool IsContextTag(uint8_t cTag) {
    return (cTag & 0x08) != 0;
}

uint8_t GetTagNumber(uint8_t cTag) {
    uint8_t number = cTag >> 4;
    if (number == 15) {
        WriteDebugLog("Programing bug. #188 - Tag number >= 15\nPlease contact support");
    }
    return number;
}

uint8_t GetLengthValueType(uint8_t cTag) {
    return cTag & 0x07;
}

uint8_t MakeTagOctet(uint8_t cTag, uint8_t cLVT) {
    return static_cast<uint8_t>((cTag & 0xF8) | (cLVT & 0x07));
}

namespace {

// The 32 bits of an object identifier; 0 when fewer than 4 octets are given.
uint32_t ReadObjectId(const uint8_t* pID, int iLength) {
    uint32_t id = 0;
    COctetReader(pID, iLength).ReadU32(&id);
    return id;
}

}  // namespace

int32_t GetObjectTypeFromId(const uint8_t* pID, int iLength) {
    return static_cast<int32_t>(ReadObjectId(pID, iLength) >> 22);
}

int32_t GetInstanceFromId(const uint8_t* pID, int iLength) {
    return static_cast<int32_t>(ReadObjectId(pID, iLength) & 0x3FFFFF);
}

namespace {

// The content length of a data tag with length/value/type 0 to 5: the bits
// themselves up to 4, else an octet behind the tag (254: two more octets, 255:
// four more).
bool ReadContentLength(COctetReader& reader, uint8_t cLVT, int64_t* piLength) {
    if (cLVT < 5) {
        *piLength = cLVT;
        return true;
    }
    uint8_t cLength = 0;
    uint32_t iLong = 0;
    if (!reader.ReadU8(&cLength)) {
        return false;
    }
    const int iMore = cLength == 254 ? 2 : cLength == 255 ? 4 : 0;
    if (iMore == 0) {
        *piLength = cLength;
        return true;
    }
    if (!reader.ReadBigEndian(iMore, &iLong)) {
        return false;
    }
    *piLength = iLong;
    return true;
}

}  // namespace

bool ParseTag(const uint8_t* p, int iLength, BACnetTag* pTag) {
    COctetReader reader(p, iLength);
    BACnetTag tag;
    uint8_t cOctet = 0;
    if (pTag == nullptr || !reader.ReadU8(&cOctet)) {
        return false;
    }
    tag.cNumber = cOctet >> 4;
    tag.bContext = IsContextTag(cOctet);
    tag.cLVT = GetLengthValueType(cOctet);
    if (tag.cNumber == 15 && !reader.ReadU8(&tag.cNumber)) {
        return false;
    }
    if (tag.cLVT >= 6) {
        // Opening and closing tags are context tags only.
        tag.bOpening = tag.cLVT == 6;
        tag.bClosing = tag.cLVT == 7;
        if (!tag.bContext) {
            return false;
        }
    } else if (tag.bContext || tag.cNumber != BACNET_APPLICATION_TAGS__BOOLEAN) {
        // An application Boolean has no content: its value is in the bits.
        if (!ReadContentLength(reader, tag.cLVT, &tag.iContentLength)) {
            return false;
        }
    }
    tag.iHeaderLength = reader.Position();
    *pTag = tag;
    return true;
}

uint32_t DecodeUnsigned(const uint8_t* pValue, int iLength, int* piCount) {
    COctetReader reader(pValue, iLength);
    uint8_t cTag = 0;
    if (piCount == nullptr || !reader.ReadU8(&cTag)) {
        return 0;
    }
    int iOctets = GetLengthValueType(cTag);
    uint32_t value = 0;
    if (GetTagNumber(cTag) != BACNET_APPLICATION_TAGS__UNSIGNED_INT ||
        (iOctets != 1 && iOctets != 2) || !reader.ReadBigEndian(iOctets, &value)) {
        return 0;
    }
    *piCount = iOctets + 1;
    return value;
}
