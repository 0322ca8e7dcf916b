// fuzz-libs: ostrel_webclient
// Arbitrary replies of the web service: the version check and the feedback
// classify them into their few results.
#include <cstdint>
#include <string>

#include "core/logging.h"
#include "fuzz/quiet_logs.h"
#include "webclient/kelvane_com.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = QuietLogs();
    (void)quiet;
    const std::string reply(reinterpret_cast<const char*>(data), size);
    const int version = CKelvaneCom::ClassifyVersionReply(reply);
    const int feedback = CKelvaneCom::ClassifyFeedbackReply(reply);
    if (version < -1 || version > 1 || (feedback != 1 && feedback != -1)) {
        __builtin_trap();
    }
    // A passed check is a sent feedback: both look for the same words.
    if ((version == 0) != (feedback == 1)) {
        __builtin_trap();
    }
    return 0;
}
