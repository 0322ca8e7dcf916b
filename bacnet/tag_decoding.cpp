#include "bacnet/tag_decoding.h"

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

int32_t GetObjectTypeFromId(const uint8_t* pID, int iLength) {
    if (pID == nullptr || iLength < 4) {
        return 0;
    }
    return (pID[0] << 2) | (pID[1] >> 6);
}

int32_t GetInstanceFromId(const uint8_t* pID, int iLength) {
    if (pID == nullptr || iLength < 4) {
        return 0;
    }
    return ((pID[1] & 0x3F) << 16) | (pID[2] << 8) | pID[3];
}

bool ParseTag(const uint8_t* p, int iLength, BACnetTag* pTag) {
    if (p == nullptr || pTag == nullptr || iLength < 1) {
        return false;
    }
    BACnetTag tag;
    int position = 1;
    tag.cNumber = p[0] >> 4;
    tag.bContext = IsContextTag(p[0]);
    tag.cLVT = GetLengthValueType(p[0]);
    if (tag.cNumber == 15) {
        if (iLength < 2) {
            return false;
        }
        tag.cNumber = p[1];
        position = 2;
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
        if (iLength < position + 1) {
            return false;
        }
        uint8_t length = p[position++];
        int octets = length == 254 ? 2 : length == 255 ? 4 : 0;
        if (iLength < position + octets) {
            return false;
        }
        tag.iContentLength = length;
        if (octets > 0) {
            tag.iContentLength = 0;
            for (int i = 0; i < octets; i++) {
                tag.iContentLength = (tag.iContentLength << 8) | p[position++];
            }
        }
    }
    tag.iHeaderLength = position;
    *pTag = tag;
    return true;
}

uint32_t DecodeUnsigned(const uint8_t* pValue, int iLength, int* piCount) {
    if (pValue == nullptr || piCount == nullptr || iLength < 1) {
        return 0;
    }
    uint8_t length = GetLengthValueType(pValue[0]);
    if (GetTagNumber(pValue[0]) != BACNET_APPLICATION_TAGS__UNSIGNED_INT ||
        (length != 1 && length != 2) || iLength < 1 + length) {
        return 0;
    }
    uint32_t value = pValue[1];
    if (length == 2) {
        value = (value << 8) | pValue[2];
    }
    *piCount = length + 1;
    return value;
}
