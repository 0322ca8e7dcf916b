#include "bacnet/res_message.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/logging.h"
#include "core/strings.h"

void LogResMessage(unsigned id, ...) {
    std::string format = LoadResString(id);
    char text[2048];
    va_list args;
    va_start(args, id);
    vsnprintf(text, sizeof text, format.c_str(), args);
    va_end(args);
    WriteDebugLog("%s", text);
}
