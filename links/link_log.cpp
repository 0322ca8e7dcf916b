/*
 * Formats a string-table text with the arguments into the debug log; a missing text logs its id
 * instead.
 */
#include "links/link_log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/logging.h"
#include "core/strings.h"

void WriteDebugLogRes(unsigned iID, ...) {
    std::string csFormat = LoadResString(iID);
    if (csFormat.empty()) {
        WriteDebugLog("Programing bug: no text %u\n", iID);
        return;
    }
    char text[1024];
    va_list args;
    va_start(args, iID);
    // Longer output is cut to 1023 characters.
    vsnprintf(text, sizeof text, csFormat.c_str(), args);
    va_end(args);
    WriteDebugLog("%s", text);
}
