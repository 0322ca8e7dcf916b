// The data link a device or a frame belongs to.
#pragma once

#include <cstdint>

// The data link a device was heard on. The numbers are the codes files, logs
// and reports show (NetworkTypeCode).
enum class NetworkType : int32_t { kIP = 0, kEthernet = 1, kMSTP = 3 };

constexpr int32_t NetworkTypeCode(NetworkType type) {
    return static_cast<int32_t>(type);
}
