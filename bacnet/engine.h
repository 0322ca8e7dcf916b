// The toolkit-free engine behind the main window: device list, invoke table,
// request builders, packet processing, refresh and waits. The data links
// override the send path and the receive poll; the window is reached only
// through IEngineWindow.
#pragma once

#include <cstdint>
#include <string>

#include "bacnet/device_model.h"
#include "bacnet/invoke_table.h"

// What the engine asks of the main window. Tests implement it in memory.
class IEngineWindow {
public:
    virtual ~IEngineWindow() = default;
    // Dispatches pending window events without blocking (one level of a wait).
    virtual void YieldToUI() {}
};

class CBACnetEngine {
public:
    CBACnetEngine();
    virtual ~CBACnetEngine();
    CBACnetEngine(const CBACnetEngine&) = delete;
    CBACnetEngine& operator=(const CBACnetEngine&) = delete;

    // The one road out: frames the NPDU for the device's link, or for every
    // enabled link when pDevice is null. True when the frame went out.
    virtual bool SendPayload(CBACnetDevice* pDevice, const uint8_t* pNPDU, int iLength);
    // Hands every received NPDU to ProcessPacket2.
    virtual void ReceivePoll() {}
    // Processes one received NPDU. iNetworkType: 0 BACnet/IP, 1 Ethernet, 3 MS/TP.
    // pSourceIP: 4 octets in network order or null; pSourceMAC: 6 octets (MS/TP: the
    // station in the first) or null. Virtual so that link tests can record the calls.
    virtual void ProcessPacket2(int iNetworkType, const uint8_t* pNPDU, int iLength,
                                const uint8_t* pSourceIP, const uint8_t* pSourceMAC);
    // Waits for the answer to the invoke id; true when it arrived (or the engine
    // is closing), false on time-out.
    virtual bool WaitForResponce(uint8_t cInvokeID);

    // Request builders (user-interface thread only). Each returns false at once
    // while m_bClosing is set.
    // Global Who-Is on every enabled link.
    void SendWhoIs();
    // ReadProperty (or ReadPropertyMultiple when bMultiple) of one property of the
    // element, or of the device object without an element; true when answered.
    bool SendReadProperty(CBACnetDevice* pDevice, CBACnetElement* pElement, uint8_t cPropertyID,
                          bool bMultiple);
    // ReadProperty of one entry of the device's object list (index 0: the count);
    // true when sent, answered or not.
    bool GetDevicesObjects(CBACnetDevice* pDevice, uint16_t iArrayIndex);
    // ReadPropertyMultiple of all properties of the element; true when answered.
    bool SendReadAllProperties(CBACnetDevice* pDevice, CBACnetElement* pElement);
    // WriteProperty of the element's present value at the priority; true when
    // sent. sPropertyName must contain the name of present-value.
    bool SetElementAttribute(CBACnetDevice* pDevice, CBACnetElement* pElement,
                             const std::string& sPropertyName, float fValue, uint8_t cPriority);

    CBACnetDeviceList m_DeviceList;
    CInvokeTable m_InvokeTable;
    IEngineWindow* m_pWindow = nullptr;
    bool m_bClosing = false;  // set at shut-down: requests fail, waits and loops end
};
