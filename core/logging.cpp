// Placeholder until the logging unit lands: boxes go to the sink, logs nowhere.
#include "core/logging.h"

#include <cstdarg>
#include <cstdio>

std::atomic<bool> g_bDebugLogEnabled{true};

namespace {
MessageBoxSink g_sink;
}

void SetMessageBoxSink(MessageBoxSink sink) {
    g_sink = std::move(sink);
}

void WriteDebugLog(const char*, ...) {}
void ClearDebugLog() {}
void WriteLog(const char*, ...) {}

static int Show(int iType, const char* format, va_list args) {
    char text[4096];
    vsnprintf(text, sizeof text, format, args);
    return g_sink ? g_sink(text, iType) : IDOK;
}

int MessageAndLog(int iType, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int answer = Show(iType, format, args);
    va_end(args);
    return answer;
}

int MessageAndLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int answer = Show(MB_OK, format, args);
    va_end(args);
    return answer;
}

bool IsBitSet(uint32_t value, int bit) {
    return bit >= 0 && bit < 32 && ((value >> bit) & 1u);
}
