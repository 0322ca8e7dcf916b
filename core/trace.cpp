/*
 * Writes the text to standard error if OSTREL_TRACE was set at the first call.
 */
#include "core/trace.h"

#include <cstdio>
#include <cstdlib>

void TraceEntry(const char* text) {
    static const bool enabled = std::getenv("OSTREL_TRACE") != nullptr;
    if (enabled)
        std::fputs(text, stderr);
}
