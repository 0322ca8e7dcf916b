// fuzz-libs: ostrel_core
// Arbitrary bytes as settings.ini, parsed from memory and read by the options
// as their load reads the file (every lookup kind); no file is touched.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/logging.h"
#include "core/options.h"
#include "fuzz/quiet_logs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = QuietLogs();
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    static COptions* options = new COptions;
    options->LoadText(text);
    return 0;
}
