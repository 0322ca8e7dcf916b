/*
 * Builds the destination address for a device reached through a router and reads or packs the
 * network number and object identifier fields shared by the request builders and packet
 * processing. The encoders write into a caller's buffer only after checking the room given, and
 * the decoders check the input length first; every function returns 0 or false instead of writing
 * partial output.
 */
#include "bacnet/request_encoding.h"

#include <cstring>

#include "bacnet/device_model.h"
#include "bacnet/tag_decoding.h"
#include "core/logging.h"

uint16_t EncodeDADR(const CBACnetDevice* pDevice, uint8_t* pBuffer, uint16_t iRoom) {
    if (pDevice == nullptr || pBuffer == nullptr) {
        return 0;
    }
    if (pDevice->cSADRLength > kMaxSADRLength) {
        ShowPanic("CBACnetDevice", __LINE__, __DATE__, __TIME__,
                  "Programing bug #3695\nPlease contact support ");
        return 0;
    }
    if (pDevice->cSADRLength == 0) {
        if (iRoom < 5) {
            return 0;
        }
        // Without an SADR the device is addressed by its instance as a 4-octet big-endian DADR;
        // instance 1234 (0x4D2) gives 04 00 00 04 D2.
        uint32_t instance = static_cast<uint32_t>(pDevice->iDeviceID);
        pBuffer[0] = 4;
        pBuffer[1] = static_cast<uint8_t>(instance >> 24);
        pBuffer[2] = static_cast<uint8_t>(instance >> 16);
        pBuffer[3] = static_cast<uint8_t>(instance >> 8);
        pBuffer[4] = static_cast<uint8_t>(instance);
        return 5;
    }
    // The length octet comes before the SADR octets, so the room must be one more than the SADR
    // length.
    if (iRoom < pDevice->cSADRLength + 1) {
        return 0;
    }
    pBuffer[0] = pDevice->cSADRLength;
    memcpy(pBuffer + 1, pDevice->cSADR, pDevice->cSADRLength);
    return static_cast<uint16_t>(pDevice->cSADRLength + 1);
}

int DecodeNetworkNumber(uint16_t* pNetwork, const uint8_t* pBuffer, int iLength) {
    if (pNetwork == nullptr || pBuffer == nullptr || iLength < 2) {
        return 0;
    }
    *pNetwork = static_cast<uint16_t>(pBuffer[0] * 256 + pBuffer[1]);
    return 2;
}

int DecodeObjectIdentifier(int32_t* pObjectType, int32_t* pInstance, const uint8_t* pBuffer,
                           int iLength) {
    if (pObjectType == nullptr || pInstance == nullptr || pBuffer == nullptr || iLength < 5) {
        return 0;
    }
    uint8_t tag = pBuffer[0];
    // The length/value/type must be 4, the size of an object identifier, before the tag number is
    // checked.
    if (GetLengthValueType(tag) != 4) {
        return 0;
    }
    bool context0 = IsContextTag(tag) && GetTagNumber(tag) == 0;
    bool application12 =
        !IsContextTag(tag) && GetTagNumber(tag) == BACNET_APPLICATION_TAGS__OBJECT_IDENTIFIER;
    if (!context0 && !application12) {
        return 0;
    }
    *pObjectType = GetObjectTypeFromId(pBuffer + 1, iLength - 1);
    *pInstance = GetInstanceFromId(pBuffer + 1, iLength - 1);
    // One tag octet plus the 4 identifier octets.
    return 5;
}

// The type takes the top 10 bits and the instance the low 22: type 8, instance 1234 gives (8 <<
// 22) | 1234 = 0x020004D2.
bool EncodeObjectIdentifier(int32_t iObjectType, int32_t iInstance, uint32_t* pIdentifier) {
    if (iObjectType < 0 || iObjectType > kMaxObjectType || iInstance < 0 ||
        iInstance > kMaxInstance) {
        return false;
    }
    *pIdentifier = (static_cast<uint32_t>(iObjectType) << 22) | static_cast<uint32_t>(iInstance);
    return true;
}
