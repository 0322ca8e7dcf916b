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

}  // namespace

bool IsAnswerToRequestOf(const CBACnetDevice* pSlotDevice, const AnswerSource& source,
                         const FrameDestination* pDestination) {
    if (pSlotDevice == nullptr || pSlotDevice->iNetworkType != source.iNetworkType) {
        return false;
    }
    switch (source.iNetworkType) {
        case NetworkType::kIP:
            if (source.pIP == nullptr || memcmp(source.pIP, pSlotDevice->cIPAddress, 4) != 0) {
                return false;
            }
            break;
        case NetworkType::kEthernet:
            if (source.pMAC == nullptr || memcmp(source.pMAC, pSlotDevice->cMACAddress, 6) != 0) {
                return false;
            }
            break;
        case NetworkType::kMSTP:
            if (source.pMAC == nullptr || source.pMAC[0] != pSlotDevice->cMACAddress[0]) {
                return false;
            }
            break;
        default:
            return false;
    }
    // A device behind a router answers through it with its own SNET and SADR.
    if (source.iSNET != pSlotDevice->iNetwork) {
        return false;
    }
    if (pSlotDevice->cSADRLength > 0 &&
        (source.cSLEN != pSlotDevice->cSADRLength || source.pSADR == nullptr ||
         memcmp(source.pSADR, pSlotDevice->cSADR, source.cSLEN) != 0)) {
        return false;
    }
    return pDestination == nullptr || SentToThisSystem(source.iNetworkType, *pDestination);
}
