// fuzz-libs: ostrel_links
// Arbitrary octets on the serial line of a connected MS/TP node on a fake clock:
// the receive and master-node machines must neither crash nor hand on a frame
// longer than a data frame can be.
#include <cstdlib>

#include "links/mstp_stack.h"
#include "tests/mstp/fake_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FakeLine line;
    CMSTPStack node(&line);
    node.SetLogSink([](unsigned, const std::string&) {});
    auto check = [](const uint8_t*, uint16_t iLength, uint8_t) {
        if (iLength > 510)
            abort();
    };
    if (!node.ConnectInline(check, 1, 38400, 3))
        return 0;
    // The first octet is the station's timing jitter: passes between octets.
    const int passesPerOctet = size ? 1 + data[0] % 4 : 1;
    for (size_t i = 1; i < size; ++i) {
        line.input.push_back(data[i]);
        line.written.clear();
        for (int p = 0; p < passesPerOctet; ++p)
            node.RunPass();
    }
    for (int p = 0; p < 50; ++p)
        node.RunPass();
    node.Disconnect();
    return 0;
}
