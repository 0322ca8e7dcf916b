/*
 * Maps the settings page's row k to a property identifier and to a name from the string table;
 * rows past kOfferedPropertyCount get an empty name.
 */
#include "monitor/offered_properties.h"

#include "bacnet/enum_texts.h"
#include "core/strings.h"

namespace {

constexpr unsigned kTextFirstPropertyName = 384;

}  // namespace

uint8_t OfferedPropertyID(size_t k) {
    return ListedPropertyID(k);
}

std::string OfferedPropertyName(size_t k) {
    return k < kOfferedPropertyCount
               ? LoadResString(kTextFirstPropertyName + static_cast<unsigned>(k))
               : std::string();
}
