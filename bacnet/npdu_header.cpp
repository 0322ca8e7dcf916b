/*
 * Decodes the network layer header of a received NPDU with a bounded reader. It reads the version
 * and control octet first, then skips the destination and copies the source network, then checks
 * the refusing control bits and the hop count. Each step stops at the first refusal and passes it
 * up. DecodeNpduHeader still records the octets read and the partly filled header, so the caller
 * can log the refusal with whatever fields were found.
 */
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
    // Skip(2) steps over DNET, then DLEN says how many DADR octets follow to be skipped; any
    // failing step makes the whole result false.
    return reader.Skip(2) && reader.ReadU8(&cDLEN) && reader.Skip(cDLEN);
}

// SNET, SLEN and SADR.
NpduRefusal ReadSource(COctetReader& reader, NpduHeader& header) {
    if (!reader.ReadU16(&header.iSNET)) {
        // A copy of the reader takes whatever of the two SNET octets is left into cAtSNET for the
        // log while the original stays put; with one octet left, cAtSNET[0] gets it and cAtSNET[1]
        // stays 0.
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
    // An SADR longer than nine octets is stepped over but not kept, so cSLEN stays 0 for it.
    if (cSLEN <= sizeof header.cSADR) {
        memcpy(header.cSADR, reader.Here(), cSLEN);
        header.cSLEN = cSLEN;
    }
    reader.Skip(cSLEN);
    return NpduRefusal::kNone;
}

// Version and control octet.
NpduRefusal ReadControl(COctetReader& reader, NpduHeader& header) {
    if (!reader.ReadU8(&header.cVersion)) {
        return NpduRefusal::kShort;
    }
    if (header.cVersion != 1) {
        return NpduRefusal::kVersion;
    }
    if (!reader.ReadU8(&header.cControl)) {
        return NpduRefusal::kShort;
    }
    if (header.cControl & kControlExpectingReply) {
        return NpduRefusal::kExpectsReply;
    }
    return header.cControl & kControlBit4 ? NpduRefusal::kControlBit4 : NpduRefusal::kNone;
}

// The addresses, then the control bits that refuse the frame, then the hop count.
NpduRefusal ReadAddresses(COctetReader& reader, NpduHeader& header) {
    if ((header.cControl & kControlDNET) && !SkipDestination(reader)) {
        return NpduRefusal::kShort;
    }
    if (header.cControl & kControlSNET) {
        NpduRefusal refusal = ReadSource(reader, header);
        if (refusal != NpduRefusal::kNone) {
            return refusal;
        }
    }
    // Checked only after the address fields, so a frame cut short inside them reports kShort
    // rather than these bits.
    if (header.cControl & kControlBit6) {
        return NpduRefusal::kControlBit6;
    }
    if (header.cControl & kControlNetworkMessage) {
        return NpduRefusal::kControlBit7;
    }
    // The hop count is present only with a destination.
    if ((header.cControl & kControlDNET) && !reader.Skip(1)) {
        return NpduRefusal::kShort;  // the hop count
    }
    return NpduRefusal::kNone;
}

}  // namespace

NpduRefusal DecodeNpduHeader(const uint8_t* pNPDU, int iLength, NpduHeader* pHeader) {
    COctetReader reader(pNPDU, iLength);
    NpduHeader header;
    NpduRefusal refusal = ReadControl(reader, header);
    if (refusal == NpduRefusal::kNone) {
        refusal = ReadAddresses(reader, header);
    }
    // A header that uses every octet leaves no APDU, so the frame is refused as short.
    if (refusal == NpduRefusal::kNone && reader.AtEnd()) {
        refusal = NpduRefusal::kShort;  // no APDU
    }
    // Set on every outcome, refusals included, along with the fields read so far.
    header.iHeaderLength = reader.Position();
    *pHeader = header;
    return refusal;
}
