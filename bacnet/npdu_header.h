// The network layer header of a received NPDU. A pure decoder: it reads the
// octets it is given and nothing else, and says how many the header takes or
// why the frame is refused. Logging the refusal is the caller's.
#pragma once

#include <cstdint>

enum class NpduRefusal {
    kNone,
    kShort,             // the header does not end inside the frame
    kVersion,           // protocol version other than 1
    kExpectsReply,      // data-expecting-reply: this system answers nothing
    kControlBit4,       // control bit 4 (0x10) set
    kNoSourceNetwork,   // SNET announced but not two octets left
    kZeroSourceLength,  // SLEN 0
    kControlBit6,       // control bit 6 (0x40) set
    kControlBit7,       // control bit 7 (0x80) set
};

struct NpduHeader {
    uint8_t cVersion = 0;
    uint8_t cControl = 0;
    uint16_t iSNET = 0;
    uint8_t cSLEN = 0;        // 0 when absent or longer than cSADR holds
    uint8_t cSADR[9] = {};    // the first cSLEN octets
    int iHeaderLength = 0;    // octets before the APDU
    uint8_t cAtSNET[2] = {};  // with kNoSourceNetwork: the octets found there (0 past the end)
};

// Decodes the header of the iLength octets at pNPDU into *pHeader. kNone when an
// APDU of at least one octet follows it; otherwise the first reason found.
NpduRefusal DecodeNpduHeader(const uint8_t* pNPDU, int iLength, NpduHeader* pHeader);
