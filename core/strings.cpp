// LoadResString: the text is loaded through a ring of ten buffers. Choosing a
// slot, loading it and copying it out happen under one lock, so the
// user-interface thread and the MS/TP thread each get their own text.
#include "core/strings.h"

#include <array>
#include <cstdint>
#include <mutex>

#include "res/string_table.h"

namespace {

constexpr uint8_t kRingSize = 10;

std::mutex g_ringMutex;
uint8_t g_ringPosition = 0;

}  // namespace

std::string LoadResString(unsigned id) {
    std::lock_guard<std::mutex> lock(g_ringMutex);
    static std::array<std::string, kRingSize> ring;  // created on the first call
    g_ringPosition = static_cast<uint8_t>(g_ringPosition + 1);
    if (g_ringPosition >= kRingSize) {
        g_ringPosition = 0;
    }
    std::string& slot = ring[g_ringPosition];
    slot.clear();
    if (const char* text = FindStringTableText(id)) {
        slot = text;
    }
    return slot;
}

std::string ProductName() {
    return LoadResString(116);
}

std::string ProductVersion() {
    return std::string("1.03") + 'g' + 'U';
}
