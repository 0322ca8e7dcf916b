#include "core/text_format.h"

#include <gtest/gtest.h>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatC(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = VFormatStringC(format, args);
    va_end(args);
    return text;
}

// A locale that writes a decimal comma: an installed one, or de_DE compiled
// into the test's folder when the locale sources are there; null otherwise.
locale_t CommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
        if (locale_t l = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0))) {
            return l;
        }
    }
    if (!std::filesystem::exists("/usr/share/i18n/locales/de_DE")) {
        return static_cast<locale_t>(0);
    }
    const std::string dir = std::filesystem::absolute("locales").string();
    std::filesystem::create_directories(dir);
    const std::string command = "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.utf8' 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        return static_cast<locale_t>(0);
    }
    setenv("LOCPATH", dir.c_str(), 1);
#ifdef __SANITIZE_ADDRESS__
    __lsan_disable();  // newlocale keeps its copy of LOCPATH's folder list
#endif
    locale_t l = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
#ifdef __SANITIZE_ADDRESS__
    __lsan_enable();
#endif
    unsetenv("LOCPATH");
    return l;
}

TEST(TextFormat, WholeTextAtEveryLength) {
    // Around the first buffer's size (512) and far beyond it.
    for (size_t length : {0u, 1u, 510u, 511u, 512u, 513u, 5000u}) {
        const std::string s(length, 'x');
        EXPECT_EQ(FormatString("<%s|%d>", s.c_str(), 42), "<" + s + "|42>") << length;
    }
    // Octets after a NUL that %c writes are kept.
    EXPECT_EQ(FormatString("a%cb", 0), std::string("a\0b", 3));
}

TEST(TextFormat, CLocaleNumbersUnderACommaLocale) {
    locale_t comma = CommaLocale();
    if (comma == static_cast<locale_t>(0)) {
        GTEST_SKIP() << "no locale with a decimal comma here";
    }
    locale_t previous = uselocale(comma);
    char plain[16];
    snprintf(plain, sizeof plain, "%.1f", 1.5);
    const std::string c = FormatC("%.1f %f", 1.5, 21.5);
    const double parsed = strtod_l("2.25", nullptr, CLocale());
    locale_t during = uselocale(previous);
    freelocale(comma);

    EXPECT_STREQ(plain, "1,5");  // the locale is in force
    EXPECT_EQ(c, "1.5 21.500000");
    EXPECT_EQ(parsed, 2.25);
    EXPECT_EQ(during, comma);  // the caller's locale is back after the C-locale text
}

}  // namespace
