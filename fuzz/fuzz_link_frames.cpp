// fuzz-libs: ostrel_links
// Arbitrary captured frames: the parser must stay inside the captured octets and
// hand on an NPDU that lies within them.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/quiet_logs.h"
#include "links/link_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = QuietLogs();
    (void)quiet;
    if (size < 2)
        return 0;
    const bool bIP = data[0] & 1;
    const bool bEthernet = data[0] & 2;
    // An exactly sized copy so that any read past the end is caught.
    std::vector<uint8_t> frame(data + 1, data + size);
    const int captured = static_cast<int>(frame.size());
    CapturedNPDU npdu = ParseCapturedFrame(frame.data(), captured, captured + (data[0] >> 2), bIP,
                                           bEthernet, 47808);
    if (npdu.kind != FrameKind::kNone) {
        if (npdu.iOffset < 0 || npdu.iLength < 0 || npdu.iOffset + npdu.iLength > captured)
            abort();
        const uint8_t* end = frame.data() + captured;
        if (npdu.pSourceMAC && (npdu.pSourceMAC < frame.data() || npdu.pSourceMAC + 6 > end))
            abort();
        if (npdu.pSourceIP && (npdu.pSourceIP < frame.data() || npdu.pSourceIP + 4 > end))
            abort();
    }
    return 0;
}
