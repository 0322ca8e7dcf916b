// printf into a std::string, whole however long, and number texts in the C locale.
#pragma once

#include <locale.h>

#include <cstdarg>
#include <string>

// The formatted text, never cut; empty when the format cannot be used.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormatString(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
// The same with numbers in the C locale ("%f" writes a point), whatever locale
// the toolkit has set.
std::string VFormatStringC(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// The C locale, made once: for strtod_l and the like.
locale_t CLocale();
