// fuzz-libs: ostrel_links
// Arbitrary octets on the serial line of a connected MS/TP node on a fake clock:
// the receive and master-node machines must neither crash nor hand on a frame
// longer than a data frame can be.
#include <cstdlib>
#include <deque>

#include "links/mstp_line.h"
#include "links/mstp_stack.h"

namespace {

class FuzzLine : public IMSTPLine {
public:
    bool Open(int, int) override { return open = true; }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    int BytesWaiting() override { return static_cast<int>(input.size()); }
    int ReadData(uint8_t* buffer, int iMax) override {
        int n = 0;
        while (n < iMax && !input.empty()) {
            buffer[n++] = input.front();
            input.pop_front();
        }
        return n;
    }
    int SendData(const uint8_t*, int iCount) override { return iCount; }
    void WaitForInput(double fMs) override { now += fMs; }
    void SleepMs(double fMs) override { now += fMs; }
    double NowMs() override { return now; }

    bool open = false;
    double now = 1000;
    std::deque<uint8_t> input;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzLine line;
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
        for (int p = 0; p < passesPerOctet; ++p)
            node.RunPass();
    }
    for (int p = 0; p < 50; ++p)
        node.RunPass();
    node.Disconnect();
    return 0;
}
