// Decoding the ReadPropertyMultiple acknowledgement of all properties of an
// analog input (30 values) into the display texts the device model stores.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bacnet/property_value.h"
#include "core/logging.h"

namespace {

using Octets = std::vector<uint8_t>;

// Appends one list entry: context tag 2 with a one-octet property identifier, opening tag 4, the
// value, and then closing tag 4.
void AddProperty(Octets& ack, uint8_t property, const Octets& value) {
    ack.insert(ack.end(), {0x29, property, 0x4E});
    ack.insert(ack.end(), value.begin(), value.end());
    ack.push_back(0x4F);
}

// Builds an application character string: 0x75 is tag 7 with the length in the next octet, and the
// third octet (0x00) is the character set.
Octets String(const char* text) {
    Octets value = {0x75, 0x00, 0x00};
    for (const char* c = text; *c; c++) {
        value.push_back(static_cast<uint8_t>(*c));
    }
    // The length covers the character-set octet and the text. For "PT1000" the vector has 9
    // octets, so the length is 7. One octet holds the length only below 254, which every text here
    // stays under.
    value[1] = static_cast<uint8_t>(value.size() - 2);
    return value;
}

// Complex-ACK header and the list of results of one object.
Octets AllPropertiesAck() {
    // The decode loop starts at offset 9, just after these nine octets. Their last one, 0x1E,
    // opens context tag 1, and the 0x1F at the end closes it.
    Octets ack = {0x30, 0x07, 0x0E, 0x0C, 0x00, 0x00, 0x00, 0x01, 0x1E};
    AddProperty(ack, 75, {0xC4, 0x00, 0x00, 0x00, 0x01});
    AddProperty(ack, 77, String("Supply air temperature"));
    AddProperty(ack, 79, {0x91, 0x00});
    AddProperty(ack, 85, {0x44, 0x41, 0xAC, 0x00, 0x00});
    AddProperty(ack, 28, String("AHU 1 supply air after the heating coil"));
    AddProperty(ack, 31, String("PT1000"));
    AddProperty(ack, 111, {0x82, 0x04, 0x00});
    AddProperty(ack, 36, {0x91, 0x00});
    AddProperty(ack, 103, {0x91, 0x00});
    AddProperty(ack, 81, {0x10});
    AddProperty(ack, 118, {0x21, 0x64});
    AddProperty(ack, 117, {0x91, 0x3E});
    AddProperty(ack, 69, {0x44, 0xC2, 0x20, 0x00, 0x00});
    AddProperty(ack, 65, {0x44, 0x42, 0xC8, 0x00, 0x00});
    AddProperty(ack, 106, {0x44, 0x3D, 0xCC, 0xCC, 0xCD});
    AddProperty(ack, 22, {0x44, 0x3F, 0x00, 0x00, 0x00});
    AddProperty(ack, 113, {0x21, 0x0A});
    AddProperty(ack, 17, {0x21, 0x01});
    AddProperty(ack, 45, {0x44, 0x42, 0x20, 0x00, 0x00});
    AddProperty(ack, 59, {0x44, 0x41, 0x20, 0x00, 0x00});
    AddProperty(ack, 25, {0x44, 0x3F, 0x80, 0x00, 0x00});
    AddProperty(ack, 52, {0x82, 0x06, 0xC0});
    AddProperty(ack, 35, {0x82, 0x05, 0xE0});
    AddProperty(ack, 0, {0x82, 0x05, 0xE0});
    AddProperty(ack, 72, {0x91, 0x00});
    AddProperty(ack, 168, String("Ostrel-AI"));
    AddProperty(ack, 120, {0x22, 0x01, 0x04});
    AddProperty(ack, 121, String("Example vendor"));
    AddProperty(ack, 70, String("Room controller"));
    AddProperty(ack, 44, String("1.2.3"));
    // Not 0x29, so the decode loop stops here after the 30 entries.
    ack.push_back(0x1F);
    return ack;
}

void BM_DecodeAllPropertiesAck(benchmark::State& state) {
    // With debug logging off, log writes from the decoder stay out of the timing.
    g_bDebugLogEnabled = false;
    const Octets ack = AllPropertiesAck();
    const int length = static_cast<int>(ack.size());
    std::vector<std::string> texts;
    // Reserved once, so the iterations time decoding and string building rather than vector
    // growth.
    texts.reserve(64);
    for (auto _ : state) {
        texts.clear();
        // Walks entries while the three-octet prefix 0x29, id, 0x4E is intact.
        int position = 9;
        while (position + 3 <= length && ack[position] == 0x29 && ack[position + 2] == 0x4E) {
            uint8_t property = ack[position + 1];
            position += 3;
            int count = 0;
            texts.push_back(
                GetPropertyValue(ack.data() + position, length - position, property, &count));
            // The next entry is found only if count spans the value and its closing 0x4F.
            // Otherwise the prefix check fails, the loop ends early and the values counter drops
            // below 30.
            position += count;
        }
        benchmark::DoNotOptimize(texts.data());
    }
    // Taken from the last iteration; it reads 30 when every entry was walked.
    state.counters["values"] = static_cast<double>(texts.size());
}
BENCHMARK(BM_DecodeAllPropertiesAck);

}  // namespace
