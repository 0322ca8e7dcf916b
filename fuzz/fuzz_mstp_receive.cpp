// fuzz-libs: ostrel_links ostrel_testsupport
// Arbitrary octets on the serial line of a connected MS/TP node on a fake clock:
// the receive and master-node machines must neither crash nor hand on a frame
// longer than an extended frame can carry. Half of the inputs are read as a
// list of well-formed frames of every type (extended ones COBS-encoded with
// their CRC-32K), some with one octet changed, so the fuzzer reaches past the
// check sequences.
#include <cstdlib>
#include <vector>

#include "links/mstp_stack.h"
#include "testsupport/fake_line.h"
#include "testsupport/mstp_peer.h"

namespace {

const uint8_t kFrameTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 32, 33, 34, 127, 128};

// Each frame from 4 octets: type, destination, flags (bit 0: changed octet,
// bits 1-7: where), data length in units of 12 octets; its data follows.
std::vector<uint8_t> FramedLine(const uint8_t* data, size_t size) {
    std::vector<uint8_t> line;
    size_t at = 0;
    while (at + 4 <= size) {
        const uint8_t type = kFrameTypes[data[at] % sizeof kFrameTypes];
        const uint8_t destination = data[at + 1] % 3 == 0 ? 255 : data[at + 1] % 8;
        const uint8_t flags = data[at + 2];
        size_t length = static_cast<size_t>(data[at + 3]) * 12;
        at += 4;
        if (length > size - at)
            length = size - at;
        peer::Octets payload(data + at, data + at + length);
        at += length;
        peer::Octets frame = type >= 32 && type <= 127 && !payload.empty()
                                 ? peer::EncodeExtended(type, destination, 1, payload)
                                 : peer::Encode(type, destination, 1, payload);
        if (flags & 1)
            frame[(flags >> 1) % frame.size()] ^= 0x5A;
        line.insert(line.end(), frame.begin(), frame.end());
    }
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    FakeLine line;
    CMSTPStack node(&line);
    node.SetLogSink([](unsigned, const std::string&) {});
    auto check = [](const uint8_t*, uint16_t iLength, uint8_t) {
        if (iLength > MSTP_MAX_EXTENDED_DATA)
            abort();
    };
    if (!node.ConnectInline(check, 1, 38400, 3))
        return 0;
    // The first octet: framed or raw input, and octets delivered per pass.
    const bool bFramed = data[0] & 0x80;
    const size_t perPass = 1 + (data[0] & 0x7F) % 64;
    std::vector<uint8_t> octets =
        bFramed ? FramedLine(data + 1, size - 1) : std::vector<uint8_t>(data + 1, data + size);
    for (size_t i = 0; i < octets.size(); i += perPass) {
        for (size_t k = i; k < i + perPass && k < octets.size(); ++k)
            line.input.push_back(octets[k]);
        line.written.clear();
        node.RunPass();
    }
    for (int p = 0; p < 50; ++p)
        node.RunPass();
    node.Disconnect();
    return 0;
}
