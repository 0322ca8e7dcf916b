// One NPDU between the MS/TP node and the rest of the system.
#pragma once

#include <cstdint>

// Received NPDUs reach 1476 octets (extended frames); sent ones stay within 499.
struct MSTPPacket {
    uint8_t cData[1476];
    uint16_t iLength;     // octets of cData in use
    uint8_t cMACAddress;  // source station (receive queue) or destination (send queue)
};
