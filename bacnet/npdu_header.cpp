#include "bacnet/npdu_header.h"

#include <cstring>

#include "bacnet/octet_reader.h"

namespace {

constexpr uint8_t kControlNetworkMessage = 0x80;
constexpr uint8_t kControlBit6 = 0x40;
constexpr uint8_t kControlDNET = 0x20;
constexpr uint8_t kControlBit4 = 0x10;
constexpr uint8_t kControlSNET = 0x08;
constexpr uint8_t kControlExpectingReply = 0x04;

// DNET, DLEN and DADR.
bool SkipDestination(COctetReader& reader) {
    uint8_t cDLEN = 0;
    return reader.Skip(2) && reader.ReadU8(&cDLEN) && reader.Skip(cDLEN);
}

// SNET, SLEN and SADR.
NpduRefusal ReadSource(COctetReader& reader, NpduHeader& header) {
    if (!reader.ReadU16(&header.iSNET)) {
        COctetReader rest = reader;
        rest.ReadU8(&header.cAtSNET[0]);
        rest.ReadU8(&header.cAtSNET[1]);
        return NpduRefusal::kNoSourceNetwork;
    }
    uint8_t cSLEN = 0;
    if (!reader.ReadU8(&cSLEN)) {
        return NpduRefusal::kShort;
    }
    if (cSLEN == 0) {
        return NpduRefusal::kZeroSourceLength;
    }
    if (!reader.CanRead(cSLEN)) {
        return NpduRefusal::kShort;
    }
    if (cSLEN <= sizeof header.cSADR) {
        memcpy(header.cSADR, reader.Here(), cSLEN);
        header.cSLEN = cSLEN;
    }
    reader.Skip(cSLEN);
    return NpduRefusal::kNone;
}

}  // namespace

NpduRefusal DecodeNpduHeader(const uint8_t* pNPDU, int iLength, NpduHeader* pHeader) {
    COctetReader reader(pNPDU, iLength);
    NpduHeader header;
    NpduRefusal refusal = NpduRefusal::kNone;
    if (!reader.ReadU8(&header.cVersion)) {
        refusal = NpduRefusal::kShort;
    } else if (header.cVersion != 1) {
        refusal = NpduRefusal::kVersion;
    } else if (!reader.ReadU8(&header.cControl)) {
        refusal = NpduRefusal::kShort;
    } else if (header.cControl & kControlExpectingReply) {
        refusal = NpduRefusal::kExpectsReply;
    } else if (header.cControl & kControlBit4) {
        refusal = NpduRefusal::kControlBit4;
    } else if ((header.cControl & kControlDNET) && !SkipDestination(reader)) {
        refusal = NpduRefusal::kShort;
    } else if (header.cControl & kControlSNET) {
        refusal = ReadSource(reader, header);
    }
    if (refusal == NpduRefusal::kNone) {
        if (header.cControl & kControlBit6) {
            refusal = NpduRefusal::kControlBit6;
        } else if (header.cControl & kControlNetworkMessage) {
            refusal = NpduRefusal::kControlBit7;
        } else if ((header.cControl & kControlDNET) && !reader.Skip(1)) {
            refusal = NpduRefusal::kShort;  // the hop count
        } else if (reader.AtEnd()) {
            refusal = NpduRefusal::kShort;
        }
    }
    header.iHeaderLength = reader.Position();
    *pHeader = header;
    return refusal;
}
