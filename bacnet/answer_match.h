// Whether a received answer belongs to the request its invoke id names. The
// capture is promiscuous, so answers of other clients, with the same invoke
// ids, are on the wire too.
#pragma once

#include <cstdint>

#include "bacnet/invoke_table.h"
#include "bacnet/network_type.h"

class CBACnetDevice;
struct FrameDestination;

// Where an answer came from: its link, the link source address and, for a
// device behind a router, SNET and SADR (0 when absent).
struct AnswerSource {
    NetworkType iNetworkType = NetworkType::kIP;
    const uint8_t* pIP = nullptr;   // 4 octets (BACnet/IP)
    const uint8_t* pMAC = nullptr;  // 6 octets (Ethernet; MS/TP: the station first)
    uint16_t iSNET = 0;
    const uint8_t* pSADR = nullptr;
    uint8_t cSLEN = 0;
};

// True when the answer came from the device the invoke-id slot names (its link,
// address, network and SADR) and was sent to this system's own address (IP
// address and BACnet port, MAC address or MS/TP station, as g_Options holds
// them; an IP address the link found among the adapter's addresses counts as own). A destination
// the link does not tell (null) is not compared.
bool IsAnswerToRequestOf(const CBACnetDevice* pSlotDevice, const AnswerSource& source,
                         const FrameDestination* pDestination);

// True when a Complex-ACK answers what its invoke-id slot asked: the service of
// the slot's kind, the object, the property and the array index (present in
// both with the same value, or in neither). The answer to a ReadPropertyMultiple
// of all properties is matched by its object only. A device object asked by the
// wildcard instance 4194303 is answered by the device's own instance, which is
// iDeviceInstance, the slot device's. cChoice is the ACK's service choice; pBody
// holds the octets after its object identifier.
bool IsAnswerToAsked(int iKind, const AskedRequest& asked, int32_t iDeviceInstance, uint8_t cChoice,
                     int32_t iObjectType, int32_t iInstance, const uint8_t* pBody, int iBody);
