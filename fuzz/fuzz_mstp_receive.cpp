// fuzz-libs: ostrel_links
// fuzz-dicts: mstp bacnet_apdu
// Arbitrary octets on the serial line of a connected MS/TP node on a fake clock:
// the receive and master-node machines must neither crash nor hand on a frame
// longer than a data frame can be.
#include <cstdlib>
#include <string>

#include "fuzz/quiet_logs.h"
#include "links/mstp_stack.h"
#include "tests/mstp/fake_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = QuietLogs();
    (void)quiet;
    FakeLine line;
    CMSTPStack node(&line);
    node.SetLogSink([](unsigned, const std::string&) {});
    auto check = [](const uint8_t*, uint16_t iLength, uint8_t) {
        if (iLength > 510)
            abort();
    };
    if (!node.ConnectInline(check, 1, 38400, 3))
        return 0;
    // The first octet is the line's timing: octets arrive in bursts of 1, 4, 16
    // or 64, each followed by 1 to 4 passes (the passes without input move the
    // fake clock on).
    const size_t burst = size ? size_t{1} << (2 * (data[0] & 3)) : 1;
    const int passesPerBurst = size ? 1 + ((data[0] >> 2) & 3) : 1;
    for (size_t i = 1; i < size; i += burst) {
        for (size_t j = i; j < i + burst && j < size; ++j)
            line.input.push_back(data[j]);
        line.written.clear();
        for (int p = 0; p < passesPerBurst; ++p)
            node.RunPass();
    }
    for (int p = 0; p < 20; ++p)
        node.RunPass();
    node.Disconnect();
    return 0;
}
