#include "bacnet/answer_match.h"

#include <cstring>

#include "bacnet/device_model.h"
#include "bacnet/engine.h"
#include "bacnet/octet_reader.h"
#include "bacnet/request_encoding.h"
#include "bacnet/tag_decoding.h"
#include "core/options.h"

namespace {

constexpr uint8_t kServiceAckReadProperty = 12;
constexpr uint8_t kServiceAckReadPropertyMultiple = 14;
constexpr uint32_t kPropertyAll = 8;

bool SentToThisSystem(NetworkType iNetworkType, const FrameDestination& destination) {
    switch (iNetworkType) {
        case NetworkType::kIP:
            if (destination.pIP && !destination.bOwnIP &&
                memcmp(destination.pIP, g_Options.cOwnIPAddress, 4) != 0) {
                return false;
            }
            return destination.iPort < 0 || destination.iPort == g_Options.bacnet_port;
        case NetworkType::kEthernet:
            return destination.pMAC == nullptr ||
                   memcmp(destination.pMAC, g_Options.cOwnMACAddress, 6) == 0;
        case NetworkType::kMSTP:
            return destination.pMAC == nullptr || destination.pMAC[0] == g_Options.MSTP_mac_address;
        default:
            return false;
    }
}

// The link source address is the device's.
bool SentByDevice(const CBACnetDevice& device, const AnswerSource& source) {
    switch (source.iNetworkType) {
        case NetworkType::kIP:
            return source.pIP != nullptr && memcmp(source.pIP, device.cIPAddress, 4) == 0;
        case NetworkType::kEthernet:
            return source.pMAC != nullptr && memcmp(source.pMAC, device.cMACAddress, 6) == 0;
        case NetworkType::kMSTP:
            return source.pMAC != nullptr && source.pMAC[0] == device.cMACAddress[0];
        default:
            return false;
    }
}

// A device behind a router answers through it with its own SNET and SADR.
bool SentFromDeviceNetwork(const CBACnetDevice& device, const AnswerSource& source) {
    if (source.iSNET != device.iNetwork) {
        return false;
    }
    return device.cSADRLength == 0 ||
           (source.cSLEN == device.cSADRLength && source.pSADR != nullptr &&
            memcmp(source.pSADR, device.cSADR, source.cSLEN) == 0);
}

// A context tag of the number with a value of 1 to 4 octets at the reader: read
// and true; the reader stays put when there is none.
bool ReadContextUnsigned(COctetReader& reader, uint8_t cTagNumber, uint32_t* pValue) {
    uint8_t cTag = 0;
    if (!reader.PeekU8(&cTag) || !IsContextTag(cTag) || GetTagNumber(cTag) != cTagNumber) {
        return false;
    }
    const int iOctets = GetLengthValueType(cTag);
    if (iOctets < 1 || iOctets > 4 || !reader.CanRead(1 + iOctets)) {
        return false;
    }
    reader.Skip(1);
    return reader.ReadBigEndian(iOctets, pValue);
}

// The property (context tag cPropertyTag) and the optional array index (the next
// tag number) at the reader are the ones asked.
bool PropertyAndIndexAsked(COctetReader reader, uint8_t cPropertyTag, const AskedRequest& asked) {
    uint32_t iProperty = 0;
    if (!ReadContextUnsigned(reader, cPropertyTag, &iProperty) || iProperty != asked.iPropertyID) {
        return false;
    }
    uint32_t iIndex = 0;
    const bool bIndex = ReadContextUnsigned(reader, cPropertyTag + 1, &iIndex);
    return bIndex == asked.bArrayIndex && (!bIndex || iIndex == asked.iArrayIndex);
}

// The object answered is the one asked. Any device takes the device object of
// the wildcard instance as its own and answers with its real instance.
bool IsObjectAsked(const AskedRequest& asked, int32_t iDeviceInstance, int32_t iObjectType,
                   int32_t iInstance) {
    if (iObjectType != asked.iObjectType) {
        return false;
    }
    if (iInstance == asked.iInstance) {
        return true;
    }
    return asked.iObjectType == kObjectTypeDevice && asked.iInstance == kWildcardInstance &&
           iInstance == iDeviceInstance;
}

}  // namespace

bool IsAnswerToAsked(int iKind, const AskedRequest& asked, int32_t iDeviceInstance, uint8_t cChoice,
                     int32_t iObjectType, int32_t iInstance, const uint8_t* pBody, int iBody) {
    if (!IsObjectAsked(asked, iDeviceInstance, iObjectType, iInstance)) {
        return false;
    }
    COctetReader reader(pBody, iBody);
    if (iKind == kRequestReadProperty && cChoice == kServiceAckReadProperty) {
        return PropertyAndIndexAsked(reader, 1, asked);
    }
    if (iKind == kRequestReadPropertyMultiple && cChoice == kServiceAckReadPropertyMultiple) {
        if (asked.iPropertyID == kPropertyAll) {
            return true;
        }
        uint8_t cOpening = 0;
        return reader.ReadU8(&cOpening) && cOpening == 0x1E &&
               PropertyAndIndexAsked(reader, 2, asked);
    }
    return false;
}

bool IsAnswerToRequestOf(const CBACnetDevice* pSlotDevice, const AnswerSource& source,
                         const FrameDestination* pDestination) {
    if (pSlotDevice == nullptr || pSlotDevice->iNetworkType != source.iNetworkType) {
        return false;
    }
    if (!SentByDevice(*pSlotDevice, source) || !SentFromDeviceNetwork(*pSlotDevice, source)) {
        return false;
    }
    return pDestination == nullptr || SentToThisSystem(source.iNetworkType, *pDestination);
}
