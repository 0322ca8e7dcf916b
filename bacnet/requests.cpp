// The request builders of the engine: Who-Is, ReadProperty,
// ReadPropertyMultiple and WriteProperty, each built in one stack buffer and
// handed to the send path.
#include <cmath>
#include <cstring>
#include <functional>

#include "bacnet/engine.h"
#include "bacnet/enum_texts.h"
#include "bacnet/request_encoding.h"
#include "bacnet/res_message.h"
#include "bacnet/tag_decoding.h"
#include "core/logging.h"
#include "core/trace.h"

namespace {

constexpr uint8_t kPropertyAll = 8;
constexpr uint8_t kPropertyObjectList = 76;
constexpr uint8_t kHighestReadableProperty = 170;

// The service request behind the confirmed-request header.
struct ServiceRequest {
    uint8_t octets[32];
    int length = 0;
    void Put(uint8_t octet) { octets[length++] = octet; }
    void PutObjectIdentifier(uint32_t identifier) {
        Put(0x0C);
        Put(static_cast<uint8_t>(identifier >> 24));
        Put(static_cast<uint8_t>(identifier >> 16));
        Put(static_cast<uint8_t>(identifier >> 8));
        Put(static_cast<uint8_t>(identifier));
    }
    // The property of a ReadProperty or WriteProperty (context tag 1), or the
    // one-property list of a ReadPropertyMultiple (opening tag 1 ... closing tag 1).
    void PutProperty(uint8_t cPropertyID, bool bMultiple = false) {
        if (bMultiple) {
            Put(0x1E);
            Put(0x09);
            Put(cPropertyID);
            Put(0x1F);
        } else {
            Put(0x19);
            Put(cPropertyID);
        }
    }
};

// Starts the request with the identifier of the element, or of the device
// object without one, and notes the object as asked; logged and false when it
// does not fit its bits.
bool PutObjectOf(ServiceRequest& request, const CBACnetDevice* pDevice,
                 const CBACnetElement* pElement, AskedRequest* pAsked) {
    int32_t type = pElement ? pElement->iObjectType : kObjectTypeDevice;
    int32_t instance = pElement ? pElement->iInstanceNumber : pDevice->iDeviceID;
    uint32_t identifier = 0;
    if (EncodeObjectIdentifier(type, instance, &identifier)) {
        request.PutObjectIdentifier(identifier);
        pAsked->iObjectType = type;
        pAsked->iInstance = instance;
        return true;
    }
    WriteDebugLog(
        "ERR. Object identifier out of range, nothing sent. Object type=[%d] "
        "Instance=[%d]",
        type, instance);
    return false;
}

// NPDU header, confirmed-request header and service request to the device. The
// invoke id is taken only once the address is written, so a request that
// cannot be addressed takes none and is not sent (an address log line, not
// logSendFailure, says so). True when the send path took the request.
bool SendConfirmed(CBACnetEngine& engine, CBACnetDevice* pDevice, int iKind,
                   CBACnetElement* pRecorded, const AskedRequest& asked, uint8_t cService,
                   const ServiceRequest& request, uint8_t* pInvokeID,
                   const std::function<void()>& logSendFailure) {
    uint8_t buffer[kRequestBufferSize] = {};
    uint16_t position = 0;
    buffer[position++] = 0x01;
    if (pDevice->iNetwork == 0) {
        buffer[position++] = 0x04;
    } else {
        buffer[position++] = 0x24;
        buffer[position++] = static_cast<uint8_t>(pDevice->iNetwork >> 8);
        buffer[position++] = static_cast<uint8_t>(pDevice->iNetwork);
        uint16_t written = EncodeDADR(pDevice, buffer + position, kRequestBufferSize - position);
        if (written == 0) {
            LogResMessage(265);
            return false;
        }
        position += written;
        buffer[position++] = 0xFF;
    }
    buffer[position++] = 0x00;
    buffer[position++] = 0x05;
    *pInvokeID = engine.m_InvokeTable.AllocateInvokeId(pDevice, iKind, pRecorded, asked);
    buffer[position++] = *pInvokeID;
    buffer[position++] = cService;
    memcpy(buffer + position, request.octets, request.length);
    position += request.length;
    if (!engine.SendPayload(pDevice, buffer, position)) {
        logSendFailure();
        return false;
    }
    return true;
}

// The application-tagged present value for the element's object type; false
// for object types that have no present value to write here.
bool PutPresentValue(ServiceRequest& request, int32_t iObjectType, float fValue) {
    switch (iObjectType) {
        case 0:  // analog input, output, value: REAL
        case 1:
        case 2: {
            uint32_t bits = 0;
            memcpy(&bits, &fValue, sizeof bits);
            request.Put(0x44);
            request.Put(static_cast<uint8_t>(bits >> 24));
            request.Put(static_cast<uint8_t>(bits >> 16));
            request.Put(static_cast<uint8_t>(bits >> 8));
            request.Put(static_cast<uint8_t>(bits));
            return true;
        }
        case 3:  // binary input, output, value: ENUMERATED active/inactive
        case 4:
        case 5:
            request.Put(0x91);
            request.Put(fValue == 1.0f ? 0x01 : 0x00);
            return true;
        case 13:  // multi-state input, output, value: Unsigned, truncated, modulo 256
        case 14:
        case 19: {
            double state = std::fmod(std::trunc(static_cast<double>(fValue)), 256.0);
            if (state < 0) {
                state += 256.0;
            }
            request.Put(0x21);
            request.Put(static_cast<uint8_t>(state));
            return true;
        }
    }
    return false;
}

// Whether the device still takes ReadProperty (or ReadPropertyMultiple); the
// log says so when it refused it during this run.
bool ReadServiceSupported(const CBACnetDevice& device, bool bMultiple) {
    const int iService = bMultiple ? BACNET_SERVICES_SUPPORTED_READPROPERTYMULTIPLE
                                   : BACNET_SERVICES_SUPPORTED_READPROPERTY;
    if (device.bServicesSupported[iService]) {
        return true;
    }
    LogResMessage(bMultiple ? 268 : 269, device.iDeviceID, device.iNetwork,
                  NetworkTypeCode(device.iNetworkType));
    return false;
}

}  // namespace

void CBACnetEngine::SendWhoIs() {
    TraceEntry("COstrelDlg::SendWhoIs()\n");
    if (m_bClosing) {
        return;
    }
    uint8_t buffer[kWhoIsBufferSize] = {};
    memcpy(buffer, kWhoIsFrame, sizeof kWhoIsFrame);
    if (!SendPayload(nullptr, buffer, sizeof kWhoIsFrame)) {
        LogResMessage(258);
    }
}

bool CBACnetEngine::SendReadProperty(CBACnetDevice* pDevice, CBACnetElement* pElement,
                                     uint8_t cPropertyID, bool bMultiple) {
    TraceEntry("COstrelDlg::SendReadProperty()\n");
    if (m_bClosing || pDevice == nullptr) {
        return false;
    }
    if (cPropertyID > kHighestReadableProperty) {
        LogResMessage(267, cPropertyID);
        return false;
    }
    if (!ReadServiceSupported(*pDevice, bMultiple)) {
        return false;
    }
    ServiceRequest request;
    AskedRequest asked;
    if (!PutObjectOf(request, pDevice, pElement, &asked)) {
        return false;
    }
    request.PutProperty(cPropertyID, bMultiple);
    asked.iPropertyID = cPropertyID;
    uint8_t invokeID = 0;
    // A ReadProperty records its element, so that the element's deletion frees
    // the slot and a late answer finds no request.
    if (!SendConfirmed(*this, pDevice,
                       bMultiple ? kRequestReadPropertyMultiple : kRequestReadProperty,
                       bMultiple ? nullptr : pElement, asked,
                       bMultiple ? kServiceReadPropertyMultiple : kServiceReadProperty, request,
                       &invokeID, [&] {
                           LogResMessage(270, cPropertyID, pDevice->iDeviceID, pDevice->iNetwork,
                                         NetworkTypeCode(pDevice->iNetworkType));
                       })) {
        return false;
    }
    return WaitForResponce(invokeID);
}

bool CBACnetEngine::GetDevicesObjects(CBACnetDevice* pDevice, uint16_t iArrayIndex) {
    TraceEntry("COstrelDlg::GetDevicesObjects()\n");
    if (m_bClosing || pDevice == nullptr) {
        TraceEntry("COstrelDlg::GetDevicesObjects() - Bad Prameters\n");
        return false;
    }
    ServiceRequest request;
    AskedRequest asked;
    if (!PutObjectOf(request, pDevice, nullptr, &asked)) {
        return false;
    }
    request.PutProperty(kPropertyObjectList);
    asked.iPropertyID = kPropertyObjectList;
    asked.bArrayIndex = true;
    asked.iArrayIndex = iArrayIndex;
    if (iArrayIndex <= 255) {
        request.Put(0x29);
        request.Put(static_cast<uint8_t>(iArrayIndex));
    } else {
        request.Put(MakeTagOctet(0x29, 2));
        request.Put(static_cast<uint8_t>(iArrayIndex >> 8));
        request.Put(static_cast<uint8_t>(iArrayIndex));
    }
    uint8_t invokeID = 0;
    if (!SendConfirmed(*this, pDevice, kRequestReadProperty, nullptr, asked, kServiceReadProperty,
                       request, &invokeID, [&] {
                           LogResMessage(259, kPropertyObjectList, pDevice->iDeviceID,
                                         pDevice->iNetwork, NetworkTypeCode(pDevice->iNetworkType));
                       })) {
        return false;
    }
    WaitForResponce(invokeID);
    return true;
}

bool CBACnetEngine::SendReadAllProperties(CBACnetDevice* pDevice, CBACnetElement* pElement) {
    if (m_bClosing || pDevice == nullptr || pElement == nullptr) {
        return false;
    }
    ServiceRequest request;
    AskedRequest asked;
    if (!PutObjectOf(request, pDevice, pElement, &asked)) {
        return false;
    }
    request.PutProperty(kPropertyAll, true);
    asked.iPropertyID = kPropertyAll;
    uint8_t invokeID = 0;
    if (!SendConfirmed(
            *this, pDevice, kRequestReadPropertyMultiple, pElement, asked,
            kServiceReadPropertyMultiple, request, &invokeID,
            [] { WriteDebugLog("Err #3180 - Could not sedn READ_PROPERTY_MULTIPLE message"); })) {
        return false;
    }
    return WaitForResponce(invokeID);
}

bool CBACnetEngine::SetElementAttribute(CBACnetDevice* pDevice, CBACnetElement* pElement,
                                        const std::string& sPropertyName, float fValue,
                                        uint8_t cPriority) {
    TraceEntry("COstrelDlg::SetElementAttribute()\n");
    if (pDevice == nullptr || pElement == nullptr ||
        sPropertyName.find(GetPropertyName(kPropertyPresentValue)) == std::string::npos ||
        !std::isfinite(fValue)) {
        LogResMessage(260);
        return false;
    }
    if (m_bClosing) {
        return false;
    }
    if (!pDevice->bServicesSupported[BACNET_SERVICES_SUPPORTED_WRITEPROPERTY]) {
        LogResMessage(261, pDevice->iDeviceID, pDevice->iNetwork,
                      NetworkTypeCode(pDevice->iNetworkType));
        return false;
    }
    ServiceRequest request;
    AskedRequest asked;
    if (!PutObjectOf(request, pDevice, pElement, &asked)) {
        return false;
    }
    request.PutProperty(kPropertyPresentValue);
    asked.iPropertyID = kPropertyPresentValue;
    request.Put(0x3E);
    if (!PutPresentValue(request, pElement->iObjectType, fValue)) {
        LogResMessage(260);
        return false;
    }
    request.Put(0x3F);
    request.Put(0x49);
    request.Put(cPriority);
    uint8_t invokeID = 0;
    return SendConfirmed(*this, pDevice, kRequestWriteProperty, nullptr, asked,
                         kServiceWriteProperty, request, &invokeID, [&] {
                             LogResMessage(262, pDevice->iDeviceID, pDevice->iNetwork,
                                           NetworkTypeCode(pDevice->iNetworkType));
                         });
}
