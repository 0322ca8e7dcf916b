/*
 * Holds the device model in memory: a device list owns its devices through unique_ptr, and each
 * device owns its elements and properties, each element its own properties. Adding looks the
 * record up by its key first and appends only when none matches, so lists stay in order of
 * discovery; an allocation failure gives null instead of throwing. Deleting a device or element
 * first releases the invoke-table slots that name it, then hands the record to the graveyard when
 * one is set, which keeps it marked removed while holding; otherwise the record is destroyed.
 */
#include "bacnet/device_model.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "bacnet/c_number.h"
#include "bacnet/invoke_table.h"
#include "core/logging.h"
#include "core/strings.h"

namespace {

// A reservation size only; the lists grow past it as needed.
constexpr size_t kReservedRecords = 50;

// Deletes the records of a list from the last to the first.
template <typename T>
void DeleteLastFirst(std::vector<std::unique_ptr<T>>& records) {
    while (!records.empty()) {
        records.pop_back();
    }
}

// Reserving is a hint; a list that cannot reserve still grows on demand.
template <typename T>
void TryReserve(std::vector<T>& records) {
    try {
        records.reserve(kReservedRecords);
    } catch (const std::bad_alloc&) {
    }
}

// Finds the property with the identifier or appends a new one, then stores the text.
CBACnetProperty* StoreProperty(std::vector<std::unique_ptr<CBACnetProperty>>& properties,
                               uint8_t cPropertyID, const std::string& sText) {
    // The first property with the identifier is overwritten, so a list filled only through this
    // function holds each identifier once.
    for (auto& property : properties) {
        if (property->cPropertyID == cPropertyID) {
            property->Set(cPropertyID, sText);
            return property.get();
        }
    }
    // If push_back throws, the unique_ptr still owns the new property and frees it on the way out.
    try {
        auto property = std::make_unique<CBACnetProperty>();
        property->Set(cPropertyID, sText);
        properties.push_back(std::move(property));
        return properties.back().get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The float reading of a present-value text; values beyond the float range
// become infinities rather than an undefined conversion.
float PresentValueOf(const std::string& sText) {
    // For "21.5 degC" this gives 21.5; a text without a leading number gives 0.
    double value = ParseLeadingNumber(sText);
    // Example: 1e39 exceeds FLT_MAX (about 3.4e38) and becomes INFINITY.
    if (value > FLT_MAX) {
        return INFINITY;
    }
    if (value < -FLT_MAX) {
        return -INFINITY;
    }
    // A NaN fails both comparisons above and converts to a float NaN.
    return static_cast<float>(value);
}

// The address the network type needs: IP for BACnet/IP, a MAC otherwise.
bool HasLinkAddress(NetworkType iNetworkType, const uint8_t* pIP, const uint8_t* pMAC) {
    switch (iNetworkType) {
        case NetworkType::kIP:
            return pIP != nullptr;
        case NetworkType::kEthernet:
        case NetworkType::kMSTP:
            return pMAC != nullptr;
        // Any other type passes this check; RecordDevice logs such types itself.
        default:
            return true;
    }
}

void CopyAddresses(CBACnetDevice& device, const uint8_t* pIP, const uint8_t* pMAC,
                   const uint8_t* pSADR, uint8_t cSADRLength) {
    // A length whose octets were not copied is not kept: the device has no SADR.
    if (pSADR != nullptr && cSADRLength >= 1 && cSADRLength <= kMaxSADRLength) {
        memcpy(device.cSADR, pSADR, cSADRLength);
        device.cSADRLength = cSADRLength;
    }
    // Only the address of the device's own type is copied, from the pointer AddDevice has already
    // checked; MS/TP keeps just the station octet in cMACAddress[0].
    switch (device.iNetworkType) {
        case NetworkType::kIP:
            memcpy(device.cIPAddress, pIP, 4);
            break;
        case NetworkType::kEthernet:
            memcpy(device.cMACAddress, pMAC, 6);
            break;
        case NetworkType::kMSTP:
            device.cMACAddress[0] = pMAC[0];
            break;
        default:
            break;
    }
}

// Marks the record removed and keeps it while bHolding; otherwise it is
// deleted on return. A record that cannot be kept is never deleted rather than
// deleted under its holder.
template <typename T>
void BuryRecord(std::unique_ptr<T> pRecord, bool bHolding, std::vector<std::unique_ptr<T>>& kept) {
    pRecord->bRemoved = true;
    if (!bHolding) {
        // Returning ends pRecord's scope, which destroys the record.
        return;
    }
    try {
        kept.push_back(std::move(pRecord));
    } catch (const std::bad_alloc&) {
        (void)pRecord.release();
    }
}

}  // namespace

void CBACnetProperty::Set(uint8_t cID, const std::string& sText) {
    cPropertyID = cID;
    sValue = sText;
    // Every store touches the property, even when the text is unchanged.
    Touch();
}

CBACnetElement::CBACnetElement() {
    TryReserve(vProperties);
}

CBACnetElement::~CBACnetElement() {
    DeleteLastFirst(vProperties);
}

CBACnetProperty* CBACnetElement::SetProperty(uint8_t cPropertyID, const std::string& sText) {
    // These two identifiers are mirrored into fields and still stored in vProperties like any
    // other.
    if (cPropertyID == kPropertyPresentValue) {
        fPresentValue = PresentValueOf(sText);
    } else if (cPropertyID == kPropertyObjectName) {
        sObjectName = sText;
    }
    return StoreProperty(vProperties, cPropertyID, sText);
}

CBACnetProperty* CBACnetElement::FindProperty(uint8_t cPropertyID) {
    for (auto& property : vProperties) {
        if (property->cPropertyID == cPropertyID) {
            return property.get();
        }
    }
    return nullptr;
}

CBACnetDevice::CBACnetDevice() {
    // A new device starts with ReadProperty, ReadPropertyMultiple and WriteProperty marked
    // supported and every other choice 0; clearing an entry stops requests of that service.
    bServicesSupported[BACNET_SERVICES_SUPPORTED_READPROPERTY] = 1;
    bServicesSupported[BACNET_SERVICES_SUPPORTED_READPROPERTYMULTIPLE] = 1;
    bServicesSupported[BACNET_SERVICES_SUPPORTED_WRITEPROPERTY] = 1;
    TryReserve(vElements);
}

CBACnetDevice::~CBACnetDevice() {
    // Elements go before the device's own properties, each list from its last record to its first.
    DeleteLastFirst(vElements);
    DeleteLastFirst(vProperties);
}

CBACnetProperty* CBACnetDevice::SetProperty(uint8_t cPropertyID, const std::string& sText) {
    if (cPropertyID == kPropertyObjectName) {
        sDeviceName = sText;
    }
    return StoreProperty(vProperties, cPropertyID, sText);
}

CRecordGraveyard::CRecordGraveyard() = default;

CRecordGraveyard::~CRecordGraveyard() {
    // Destruction deletes everything kept, whether holding or not.
    Release();
}

void CRecordGraveyard::Bury(std::unique_ptr<CBACnetDevice> pDevice) {
    BuryRecord(std::move(pDevice), m_bHolding, m_vDevices);
}

void CRecordGraveyard::Bury(std::unique_ptr<CBACnetElement> pElement) {
    BuryRecord(std::move(pElement), m_bHolding, m_vElements);
}

void CRecordGraveyard::SetHolding(bool bHolding) {
    m_bHolding = bHolding;
    // Turning holding off deletes everything kept during it; turning it on keeps what is buried
    // from then on.
    if (!bHolding) {
        Release();
    }
}

void CRecordGraveyard::Release() {
    DeleteLastFirst(m_vElements);
    DeleteLastFirst(m_vDevices);
}

CBACnetDeviceList::CBACnetDeviceList() {
    TryReserve(vDevices);
}

CBACnetDeviceList::~CBACnetDeviceList() {
    // Clear runs here, so the invoke table and graveyard set on the list are used during
    // destruction.
    Clear();
}

CBACnetDevice* CBACnetDeviceList::FindDevice(int32_t iDeviceID, uint16_t iNetwork,
                                             NetworkType iNetworkType) const {
    for (const auto& device : vDevices) {
        // All three must match: the same device ID on another network or link is a separate
        // device.
        if (device->iDeviceID == iDeviceID && device->iNetwork == iNetwork &&
            device->iNetworkType == iNetworkType) {
            return device.get();
        }
    }
    return nullptr;
}

CBACnetDevice* CBACnetDeviceList::AddDevice(int32_t iDeviceID, uint16_t iNetwork,
                                            NetworkType iNetworkType, const uint8_t* pIP,
                                            const uint8_t* pMAC, const uint8_t* pSADR,
                                            uint8_t cSADRLength) {
    // Checked before the lookup, so a missing address fails even for a device already known.
    if (!HasLinkAddress(iNetworkType, pIP, pMAC)) {
        return nullptr;
    }
    // A known device keeps the addresses and SADR it was first recorded with; only its timestamp
    // changes.
    if (CBACnetDevice* known = FindDevice(iDeviceID, iNetwork, iNetworkType)) {
        known->Touch();
        return known;
    }
    try {
        auto device = std::make_unique<CBACnetDevice>();
        device->iDeviceID = iDeviceID;
        device->iNetwork = iNetwork;
        device->iNetworkType = iNetworkType;
        CopyAddresses(*device, pIP, pMAC, pSADR, cSADRLength);
        // If push_back throws, the unique_ptr still owns the new device and frees it.
        vDevices.push_back(std::move(device));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    CBACnetDevice* added = vDevices.back().get();
    added->Touch();
    return added;
}

CBACnetDevice* CBACnetDeviceList::RecordDevice(int32_t iDeviceID, uint16_t iNetwork,
                                               NetworkType iNetworkType, const uint8_t* pIP,
                                               const uint8_t* pMAC, const uint8_t* pSADR,
                                               uint8_t cSADRLength) {
    // AddDevice touches the device it finds or adds.
    switch (iNetworkType) {
        case NetworkType::kIP:
            // A missing address is logged here before AddDevice would reject it without a trace.
            if (pIP == nullptr) {
                WriteDebugLog("%s", LoadResString(217).c_str());
                return nullptr;
            }
            return AddDevice(iDeviceID, iNetwork, iNetworkType, pIP, pMAC, pSADR, cSADRLength);
        case NetworkType::kEthernet:
        case NetworkType::kMSTP:
            if (pMAC == nullptr) {
                WriteDebugLog(
                    "%s", LoadResString(iNetworkType == NetworkType::kMSTP ? 219 : 218).c_str());
                return nullptr;
            }
            // pIP is not passed on, since CopyAddresses uses only the MAC for these types.
            return AddDevice(iDeviceID, iNetwork, iNetworkType, nullptr, pMAC, pSADR, cSADRLength);
    }
    // Reached by any network type the switch does not list.
    WriteDebugLog("Programing bug #1560");
    return nullptr;
}

bool IsElementType(int32_t iObjectType) {
    // Example: types 13, 14 and 19 pass; 6 through 12 and negative types do not.
    return (iObjectType >= 0 && iObjectType <= 5) || iObjectType == 13 || iObjectType == 14 ||
           iObjectType == 19;
}

CBACnetElement* CBACnetDeviceList::RecordElement(CBACnetDevice* pDevice, int32_t iObjectType,
                                                 int32_t iInstanceNumber) {
    // For a rejected type the device is not touched.
    if (pDevice == nullptr || !IsElementType(iObjectType)) {
        return nullptr;
    }
    // The device is touched even when the element already exists.
    pDevice->Touch();
    return AddElement(pDevice, iObjectType, iInstanceNumber);
}

CBACnetElement* CBACnetDeviceList::FindElement(const CBACnetDevice* pDevice, int32_t iObjectType,
                                               int32_t iInstanceNumber) {
    if (pDevice == nullptr) {
        return nullptr;
    }
    for (const auto& element : pDevice->vElements) {
        if (element->iObjectType == iObjectType && element->iInstanceNumber == iInstanceNumber) {
            return element.get();
        }
    }
    return nullptr;
}

CBACnetElement* CBACnetDeviceList::AddElement(CBACnetDevice* pDevice, int32_t iObjectType,
                                              int32_t iInstanceNumber) {
    if (pDevice == nullptr) {
        return nullptr;
    }
    // An existing element is returned as it is, without touching it.
    if (CBACnetElement* known = FindElement(pDevice, iObjectType, iInstanceNumber)) {
        return known;
    }
    try {
        auto element = std::make_unique<CBACnetElement>();
        element->iObjectType = iObjectType;
        element->iInstanceNumber = iInstanceNumber;
        pDevice->vElements.push_back(std::move(element));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return pDevice->vElements.back().get();
}

// Without a graveyard the record is deleted on return.
template <typename T>
void CBACnetDeviceList::Delete(std::unique_ptr<T> pRecord) {
    if (m_pGraveyard != nullptr) {
        m_pGraveyard->Bury(std::move(pRecord));
    }
}

bool CBACnetDeviceList::DeleteElement(CBACnetDevice* pDevice, const CBACnetElement* pElement) {
    if (pDevice == nullptr) {
        return false;
    }
    for (auto it = pDevice->vElements.begin(); it != pDevice->vElements.end(); ++it) {
        if (it->get() == pElement) {
            // The slots naming the element are released while it is still listed, so a late answer
            // cannot reach it.
            if (m_pInvokeTable != nullptr) {
                m_pInvokeTable->ReleaseElement(pElement);
            }
            // Moved out before the erase so that erasing destroys nothing; Delete decides when the
            // element goes.
            std::unique_ptr<CBACnetElement> pDeleted = std::move(*it);
            pDevice->vElements.erase(it);
            Delete(std::move(pDeleted));
            return true;
        }
    }
    return false;
}

void CBACnetDeviceList::Clear() {
    while (!vDevices.empty()) {
        // Devices go last first, each releasing its invoke slots before Delete buries or destroys
        // it.
        if (m_pInvokeTable != nullptr) {
            m_pInvokeTable->ReleaseDevice(vDevices.back().get());
        }
        std::unique_ptr<CBACnetDevice> pDeleted = std::move(vDevices.back());
        vDevices.pop_back();
        Delete(std::move(pDeleted));
    }
}
