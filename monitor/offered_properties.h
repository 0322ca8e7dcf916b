// The property identifiers the monitor-table settings page offers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bacnet/enum_texts.h"

constexpr size_t kOfferedPropertyCount = kListedPropertyCount;

// The identifier of offered row k (0 to 163), in the page's order.
uint8_t OfferedPropertyID(size_t k);
// The name of offered row k: string 384 + k.
std::string OfferedPropertyName(size_t k);
