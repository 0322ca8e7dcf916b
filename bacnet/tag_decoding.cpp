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

bool ParseTag(const uint8_t* p, int iLength, BACnetTag* pTag) {
    if (pTag == nullptr) {
        return false;
    }
    COctetReader reader(p, iLength);
    BACnetTag tag;
    uint8_t cOctet = 0;
    if (!reader.ReadU8(&cOctet)) {
        return false;
    }
    tag.cNumber = cOctet >> 4;
    tag.bContext = IsContextTag(cOctet);
    tag.cLVT = GetLengthValueType(cOctet);
    if (tag.cNumber == 15 && !reader.ReadU8(&tag.cNumber)) {
        return false;
    }
    if (tag.cLVT >= 6) {
        if (!tag.bContext) {
            return false;
        }
        tag.bOpening = tag.cLVT == 6;
        tag.bClosing = tag.cLVT == 7;
    } else if (!tag.bContext && tag.cNumber == BACNET_APPLICATION_TAGS__BOOLEAN) {
        tag.iContentLength = 0;  // the value is in the length/value/type bits
    } else if (tag.cLVT < 5) {
        tag.iContentLength = tag.cLVT;
    } else {
        uint8_t cLength = 0;
        if (!reader.ReadU8(&cLength)) {
            return false;
        }
        uint32_t iLong = cLength;
        if ((cLength == 254 && !reader.ReadBigEndian(2, &iLong)) ||
            (cLength == 255 && !reader.ReadBigEndian(4, &iLong))) {
            return false;
        }
        tag.iContentLength = iLong;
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
