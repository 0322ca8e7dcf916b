#include "bacnet/c_number.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>

namespace {

locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

}  // namespace

double ParseLeadingNumber(const std::string& sText) {
    return strtod_l(sText.c_str(), nullptr, CLocale());
}

std::string FormatFixed(double dValue) {
    // The largest double has 309 integer digits.
    char text[400];
    auto result = std::to_chars(text, text + sizeof text, dValue, std::chars_format::fixed, 6);
    return std::string(text, result.ptr);
}
