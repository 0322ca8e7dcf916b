// One NPDU between the MS/TP node and the rest of the system.
#pragma once

#include <cstdint>

struct MSTPPacket {
    uint8_t cData[510];
    uint16_t iLength;     // octets of cData in use
    uint8_t cMACAddress;  // source station (receive queue) or destination (send queue)
};
