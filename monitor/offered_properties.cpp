#include "monitor/offered_properties.h"

#include "core/strings.h"

namespace {

constexpr unsigned kTextFirstPropertyName = 384;

// By name, as the string table orders them from "acked_transitions" on.
constexpr uint8_t kOfferedIDs[kOfferedPropertyCount] = {
    0,   1,   2,   3,   4,   5,   152, 6,   7,   9,   10,  11,  12,  13,  124, 125, 153, 14,  126,
    15,  16,  127, 154, 19,  20,  21,  22,  128, 129, 155, 23,  24,  25,  26,  27,  28,  29,  30,
    31,  156, 32,  33,  34,  35,  36,  130, 37,  83,  38,  39,  40,  41,  42,  43,  44,  45,  46,
    47,  48,  49,  50,  51,  157, 166, 52,  53,  54,  55,  56,  57,  58,  131, 132, 133, 134, 59,
    158, 60,  61,  135, 149, 62,  63,  64,  65,  167, 159, 66,  67,  68,  136, 150, 69,  160, 70,
    71,  17,  137, 72,  73,  74,  75,  76,  77,  78,  79,  161, 81,  82,  84,  85,  138, 86,  87,
    88,  89,  168, 90,  91,  92,  93,  94,  96,  139, 97,  98,  99,  100, 101, 102, 140, 141, 103,
    104, 106, 107, 108, 109, 162, 163, 142, 110, 111, 143, 144, 112, 113, 114, 115, 116, 145, 164,
    117, 118, 119, 146, 151, 120, 121, 122, 123, 147, 148, 165};

}  // namespace

uint8_t OfferedPropertyID(size_t k) {
    return k < kOfferedPropertyCount ? kOfferedIDs[k] : 0;
}

std::string OfferedPropertyName(size_t k) {
    return k < kOfferedPropertyCount
               ? LoadResString(kTextFirstPropertyName + static_cast<unsigned>(k))
               : std::string();
}
