/*
 * Reads and writes number texts through the C locale, strtod_l with CLocale() and std::to_chars,
 * never the process locale.
 */
#include "bacnet/c_number.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>

#include "core/text_format.h"
double ParseLeadingNumber(const std::string& sText) {
    return strtod_l(sText.c_str(), nullptr, CLocale());
}

std::string FormatFixed(double dValue) {
    // The largest double has 309 integer digits.
    char text[400];
    auto result = std::to_chars(text, text + sizeof text, dValue, std::chars_format::fixed, 6);
    // to_chars writes no terminator, so the string spans text up to result.ptr.
    return std::string(text, result.ptr);
}
