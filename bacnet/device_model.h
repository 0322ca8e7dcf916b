// The device model: devices, their elements (BACnet objects) and the property
// values of both, held as display texts. Used on the user-interface thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bacnet/network_type.h"

class CInvokeTable;

// Confirmed-service choices, indexes into CBACnetDevice::bServicesSupported.
constexpr int BACNET_SERVICES_SUPPORTED_READPROPERTY = 12;
constexpr int BACNET_SERVICES_SUPPORTED_READPROPERTYMULTIPLE = 14;
constexpr int BACNET_SERVICES_SUPPORTED_WRITEPROPERTY = 15;

constexpr uint8_t kPropertyObjectName = 77;
constexpr uint8_t kPropertyPresentValue = 85;

constexpr int kMaxSADRLength = 10;
constexpr int kServicesSupportedCount = 40;

class CBACnetTimestamped {
public:
    CBACnetTimestamped() { Touch(); }
    void Touch() { tLastUpdate = time(nullptr); }

    time_t tLastUpdate = 0;  // seconds since 1970-01-01 00:00 UTC
};

class CBACnetProperty : public CBACnetTimestamped {
public:
    void Set(uint8_t cID, const std::string& sText);

    uint8_t cPropertyID = 0;
    std::string sValue;
};

class CBACnetElement : public CBACnetTimestamped {
public:
    CBACnetElement();
    ~CBACnetElement();
    CBACnetElement(const CBACnetElement&) = delete;
    CBACnetElement& operator=(const CBACnetElement&) = delete;

    // Stores the text under the identifier; present-value and object-name also
    // update fPresentValue and sObjectName. Null when memory runs out.
    CBACnetProperty* SetProperty(uint8_t cPropertyID, const std::string& sText);
    // The first property with the identifier, or null.
    CBACnetProperty* FindProperty(uint8_t cPropertyID);

    int32_t iObjectType = 0;
    int32_t iInstanceNumber = 0;
    std::vector<std::unique_ptr<CBACnetProperty>> vProperties;
    float fPresentValue = 0;  // numeric reading of the last present-value text
    std::string sObjectName;
    bool bRemoved = false;  // taken out of its list, kept only for the procedures holding it
};

class CBACnetDevice : public CBACnetTimestamped {
public:
    CBACnetDevice();
    ~CBACnetDevice();
    CBACnetDevice(const CBACnetDevice&) = delete;
    CBACnetDevice& operator=(const CBACnetDevice&) = delete;

    // Stores the text under the identifier of the device object itself;
    // object-name also updates sDeviceName. Null when memory runs out.
    CBACnetProperty* SetProperty(uint8_t cPropertyID, const std::string& sText);

    int32_t iDeviceID = 0;
    uint16_t iNetwork = 0;  // 0: the local network
    NetworkType iNetworkType = NetworkType::kIP;
    uint8_t cIPAddress[4] = {};   // network order; network type 0 only
    uint8_t cMACAddress[6] = {};  // Ethernet: all six; MS/TP: the station in the first
    uint8_t cSADR[kMaxSADRLength] = {};
    uint8_t cSADRLength = 0;  // 0: no SADR
    std::vector<std::unique_ptr<CBACnetElement>> vElements;
    std::vector<std::unique_ptr<CBACnetProperty>> vProperties;
    // Requests still sent to this device, by confirmed-service choice; they
    // record what the device refused during this run.
    uint8_t bServicesSupported[kServicesSupportedCount] = {};
    uint8_t bReadObjectsByIndex = 0;  // read the object list entry by entry
    std::string sDeviceName;
    bool bRemoved = false;  // taken out of its list, kept only for the procedures holding it
};

// Records taken out of a list while an engine procedure may still hold them
// (across a wait or a tree update): kept, marked removed, until the outermost
// procedure ends. While nothing is held, a buried record is deleted at once.
class CRecordGraveyard {
public:
    CRecordGraveyard();
    ~CRecordGraveyard();
    CRecordGraveyard(const CRecordGraveyard&) = delete;
    CRecordGraveyard& operator=(const CRecordGraveyard&) = delete;

    void Bury(std::unique_ptr<CBACnetDevice> pDevice);
    void Bury(std::unique_ptr<CBACnetElement> pElement);
    // While holding, buried records are kept; the end of holding deletes them.
    void SetHolding(bool bHolding);
    bool IsEmpty() const { return m_vDevices.empty() && m_vElements.empty(); }

private:
    void Release();

    bool m_bHolding = false;
    std::vector<std::unique_ptr<CBACnetDevice>> m_vDevices;
    std::vector<std::unique_ptr<CBACnetElement>> m_vElements;
};

// The object types that are elements of a device: the inputs, outputs and values,
// loops, multi-state inputs and outputs, and multi-state values.
bool IsElementType(int32_t iObjectType);

// The devices, keyed by (iDeviceID, iNetwork, iNetworkType), in order of discovery.
class CBACnetDeviceList {
public:
    CBACnetDeviceList();
    ~CBACnetDeviceList();
    CBACnetDeviceList(const CBACnetDeviceList&) = delete;
    CBACnetDeviceList& operator=(const CBACnetDeviceList&) = delete;

    CBACnetDevice* FindDevice(int32_t iDeviceID, uint16_t iNetwork, NetworkType iNetworkType) const;
    // The known device (touched, addresses unchanged) or a new one; null when the
    // address the network type needs is missing or memory runs out. pIP holds 4
    // octets, pMAC 6, pSADR cSADRLength.
    CBACnetDevice* AddDevice(int32_t iDeviceID, uint16_t iNetwork, NetworkType iNetworkType,
                             const uint8_t* pIP, const uint8_t* pMAC, const uint8_t* pSADR,
                             uint8_t cSADRLength);
    // AddDevice for what a link reported: a missing address or an unknown network
    // type is logged. The device is touched.
    CBACnetDevice* RecordDevice(int32_t iDeviceID, uint16_t iNetwork, NetworkType iNetworkType,
                                const uint8_t* pIP, const uint8_t* pMAC, const uint8_t* pSADR,
                                uint8_t cSADRLength);
    // AddElement for an object of a type the tree shows (IsElementType), touching the
    // device; null for other types or when memory runs out.
    static CBACnetElement* RecordElement(CBACnetDevice* pDevice, int32_t iObjectType,
                                         int32_t iInstanceNumber);
    static CBACnetElement* FindElement(const CBACnetDevice* pDevice, int32_t iObjectType,
                                       int32_t iInstanceNumber);
    static CBACnetElement* AddElement(CBACnetDevice* pDevice, int32_t iObjectType,
                                      int32_t iInstanceNumber);
    // Takes the element out of the device, frees the requests naming it and
    // deletes it (through the graveyard when set); false when the device does
    // not hold it.
    bool DeleteElement(CBACnetDevice* pDevice, const CBACnetElement* pElement);
    // Deletes every device, last first (through the graveyard when set).
    void Clear();

    // Outstanding requests naming a device of this list are released when the
    // device is deleted, so that a late answer cannot reach it.
    void SetInvokeTable(CInvokeTable* pTable) { m_pInvokeTable = pTable; }
    // Deleted records go to the graveyard, which keeps them while an engine
    // procedure may hold them; without one they are deleted at once. The
    // engine's own list defers its whole clear instead (ClearDeviceList).
    void SetGraveyard(CRecordGraveyard* pGraveyard) { m_pGraveyard = pGraveyard; }

    std::vector<std::unique_ptr<CBACnetDevice>> vDevices;

private:
    template <typename T>
    void Delete(std::unique_ptr<T> pRecord);

    CInvokeTable* m_pInvokeTable = nullptr;
    CRecordGraveyard* m_pGraveyard = nullptr;
};
