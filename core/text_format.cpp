/*
 * Formats printf-style text into a std::string, first into a 512-byte stack buffer and, only when
 * the text is longer, a second time into a string sized from the length the first pass reported;
 * VFormatStringC formats under the C locale for the calling thread.
 */
#include "core/text_format.h"

#include <cstdio>

std::string FormatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = VFormatString(format, args);
    va_end(args);
    return text;
}

std::string VFormatString(const char* format, va_list args) {
    // The first pass consumes a copy, so args stays unread for the second pass.
    va_list copy;
    va_copy(copy, args);
    char small[512];
    int length = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0) {
        return std::string();
    }
    if (static_cast<size_t>(length) < sizeof small) {
        return std::string(small, length);
    }
    std::string text(static_cast<size_t>(length) + 1, '\0');
    vsnprintf(text.data(), text.size(), format, args);
    text.resize(length);
    return text;
}

std::string VFormatStringC(const char* format, va_list args) {
    locale_t previous = uselocale(CLocale());
    std::string text = VFormatString(format, args);
    uselocale(previous);
    return text;
}

locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}
