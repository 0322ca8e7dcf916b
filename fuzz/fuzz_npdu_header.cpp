// fuzz-libs: ostrel_bacnet
// Arbitrary NPDUs: the network-header decoder must stay inside the octets and,
// when it accepts, leave at least one octet of APDU after the header.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bacnet/npdu_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exactly sized copy so that any read past the end is caught.
    std::vector<uint8_t> npdu(data, data + size);
    const int length = static_cast<int>(npdu.size());
    NpduHeader header;
    if (DecodeNpduHeader(npdu.data(), length, &header) == NpduRefusal::kNone) {
        if (header.iHeaderLength < 2 || header.iHeaderLength >= length ||
            header.cSLEN > sizeof header.cSADR)
            abort();
    }
    return 0;
}
