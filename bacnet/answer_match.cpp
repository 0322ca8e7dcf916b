#include "bacnet/answer_match.h"

#include <cstring>

#include "bacnet/device_model.h"
#include "bacnet/engine.h"
#include "core/options.h"

namespace {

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

}  // namespace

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
