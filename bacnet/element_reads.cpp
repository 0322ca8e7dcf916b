// Reading one element: all properties with one ReadPropertyMultiple, or one
// ReadProperty per enabled property identifier.
#include "bacnet/engine.h"
#include "bacnet/res_message.h"
#include "core/options.h"
#include "core/trace.h"

namespace {

constexpr int kNoteOverride = 318;
constexpr int kNoteNoReadMultiple = 320;

}  // namespace

bool CBACnetEngine::GetElementsInfo(CBACnetDevice* pDevice, CBACnetElement* pElement) {
    TraceEntry("COstrelDlg::GetElementsInfo()\n");
    if (IsHalted() || pDevice == nullptr || pElement == nullptr) {
        return false;
    }
    // Marks an engine procedure, so records deleted during the reads below are kept until the
    // outermost procedure ends.
    CBusyScope busy(*this);
    bool bReadMultiple =
        pDevice->bServicesSupported[BACNET_SERVICES_SUPPORTED_READPROPERTYMULTIPLE] != 0;
    TreeItem item = ShowElement(pDevice, pElement->iObjectType, pElement->iInstanceNumber);
    // The notes are set or cleared on each call so that the tree follows the current option and
    // the device's current support.
    if (g_Options.bOverRide_ReadPropertiesFromList) {
        TreeObserver().AddFYINote(item, kNoteOverride);
    } else {
        TreeObserver().RemoveFYINote(item, kNoteOverride);
    }
    if (!bReadMultiple) {
        TreeObserver().AddFYINote(item, kNoteNoReadMultiple);
    } else {
        TreeObserver().RemoveFYINote(item, kNoteNoReadMultiple);
    }
    // The override option or a device without ReadPropertyMultiple support falls back to one
    // ReadProperty per enabled identifier.
    if (!bReadMultiple || g_Options.bOverRide_ReadPropertiesFromList) {
        LogResMessage(257, pDevice->iDeviceID, pDevice->iNetwork,
                      NetworkTypeCode(pDevice->iNetworkType));
        return GetElementsInfoAlternative(pDevice, pElement);
    }
    return SendReadAllProperties(pDevice, pElement);
}

bool CBACnetEngine::GetElementsInfoAlternative(CBACnetDevice* pDevice, CBACnetElement* pElement) {
    if (IsHalted() || pDevice == nullptr || pElement == nullptr) {
        return false;
    }
    TraceEntry("COstrelDlg::GetElementsInfoAlternative()\n");
    CBusyScope busy(*this);
    for (int iProperty = 0; iProperty < kPropertyTypeCount; iProperty++) {
        if (!g_Options.EnabledPropertyTypes[iProperty]) {
            continue;
        }
        // The first failed request ends the loop; the identifiers after it are not read.
        if (!SendReadProperty(pDevice, pElement, static_cast<uint8_t>(iProperty), false)) {
            LogResMessage(259, iProperty, pDevice->iDeviceID, pDevice->iNetwork,
                          NetworkTypeCode(pDevice->iNetworkType));
            return false;
        }
        // A clear or a shut-down requested during the wait for the answer ends the loop.
        if (IsHalted()) {
            return false;
        }
        // A short pause and a receive poll between requests let answers already received be
        // processed.
        SleepMs(1);
        ReceivePoll();
    }
    return true;
}
