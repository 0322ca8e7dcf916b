/*
 * Looks up a numbered format in the string table, fills it with the variadic arguments and writes
 * the text to the debug log.
 */
#include "bacnet/res_message.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/logging.h"
#include "core/strings.h"
#include "core/text_format.h"

void LogResMessage(unsigned id, ...) {
    va_list args;
    va_start(args, id);
    std::string text = VFormatString(LoadResString(id).c_str(), args);
    va_end(args);
    WriteDebugLog("%s", text.c_str());
}
