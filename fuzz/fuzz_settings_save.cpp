// fuzz-libs: ostrel_core
// Arbitrary bytes as settings.ini: whatever the options take from it, the file
// they save must load again and save the same, so a settings file settles
// after one save. Load and save work on texts in memory.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/logging.h"
#include "core/options.h"
#include "fuzz/quiet_logs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = QuietLogs();
    (void)quiet;
    static COptions* first = new COptions;
    static COptions* second = new COptions;

    first->LoadText(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string saved = first->SettingsText();
    if (!second->LoadText(saved)) {
        __builtin_trap();  // the saved file does not load
    }
    if (second->SettingsText() != saved) {
        __builtin_trap();  // the second save differs from the first
    }
    return 0;
}
