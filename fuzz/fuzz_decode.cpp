// fuzz-libs: ostrel_bacnet
// The value decoder and the tag and identifier readers on arbitrary octets: the
// first octet is the property identifier, the rest a run of property values.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bacnet/enum_texts.h"
#include "bacnet/property_value.h"
#include "bacnet/request_encoding.h"
#include "bacnet/tag_decoding.h"
#include "core/logging.h"
#include "fuzz/quiet_logs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = QuietLogs();
    (void)quiet;
    if (size < 1 || size > 4096) {
        return 0;
    }
    const uint8_t property = data[0];
    const uint8_t* values = data + 1;
    const int length = static_cast<int>(size - 1);

    // Walk the values as the acknowledgement processing does.
    int position = 0;
    while (position < length) {
        int count = -1;
        std::string text = GetPropertyValue(values + position, length - position, property, &count);
        if (count < 1 || count > length - position + 1) {
            __builtin_trap();
        }
        position += count;
    }

    int count = 0;
    DecodeUnsigned(values, length, &count);
    BACnetTag tag;
    ParseTag(values, length, &tag);
    int32_t type = 0, instance = 0;
    DecodeObjectIdentifier(&type, &instance, values, length);
    uint16_t network = 0;
    DecodeNetworkNumber(&network, values, length);
    GetErrorText(values, length);
    GetObjectTypeFromName(std::string(reinterpret_cast<const char*>(values), length));
    return 0;
}
