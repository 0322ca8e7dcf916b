// Fuzz targets run without touching the disk: every log entry goes to a sink
// that drops it, and standard output (where the INI reader reports a line it
// cannot read) goes nowhere. The debug log stays switched on, so that every
// entry is still formatted. Call once: static const bool quiet = QuietLogs();
#pragma once

#include <cstdio>
#include <string>

#include "core/logging.h"

inline void DropLogEntry(LogFile, const std::string&) {}

inline bool QuietLogs() {
    SetLogFileSink(DropLogEntry);
    g_bDebugLogEnabled = true;
    return freopen("/dev/null", "w", stdout) != nullptr;
}
