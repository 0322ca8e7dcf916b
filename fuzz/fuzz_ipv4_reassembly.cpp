// fuzz-libs: ostrel_links
// Arbitrary captured frames through the IPv4 fragment reassembly: it must stay
// inside each frame, keep its bounds, and complete only datagrams that the
// frame parser can read within the octets it hands back.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "links/ipv4_reassembly.h"
#include "links/link_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CIPv4Reassembly reassembly;
    std::vector<uint8_t> whole;
    double fNowMs = 0;
    // Frames one after another, each behind one octet: its length (times 8, so
    // that whole fragments fit) and how far the clock moves before it.
    size_t at = 0;
    while (at < size) {
        const uint8_t control = data[at++];
        size_t length = static_cast<size_t>(control & 0x3F) * 24;
        if (length > size - at)
            length = size - at;
        fNowMs += (control >> 6) * 1000.0;
        // An exactly sized copy so that any read past the end is caught.
        std::vector<uint8_t> frame(data + at, data + at + length);
        at += length;
        const int captured = static_cast<int>(frame.size());
        if (!CIPv4Reassembly::IsUDPFragment(frame.data(), captured))
            continue;
        if (reassembly.Add(frame.data(), captured, fNowMs, whole)) {
            if (whole.size() > 14 + 20 + static_cast<size_t>(CIPv4Reassembly::kMaxPayload))
                abort();
            CapturedNPDU npdu =
                ParseCapturedFrame(whole.data(), static_cast<int>(whole.size()),
                                   static_cast<int>(whole.size()), true, false, 47808);
            if (npdu.kind != FrameKind::kNone &&
                npdu.iOffset + npdu.iLength > static_cast<int>(whole.size()))
                abort();
        }
        if (reassembly.InFlight() > CIPv4Reassembly::kMaxInFlight)
            abort();
    }
    return 0;
}
