/*
 * CReportFile gathers a page's text in m_sText through Printf and writes it to the descriptor only
 * in Close, in one WriteAll pass. Create or Append must succeed first, since Close returns false
 * while m_iFd is -1. A file that is never closed is closed by the destructor without writing, so
 * after Create it stays empty. The free functions escape model text, format dates and read a clock
 * that tests can replace.
 */
#include "reports/report_file.h"

#include <fcntl.h>
#include <locale.h>
#include <stdarg.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/text_format.h"

namespace {

time_t (*g_pNow)() = nullptr;

bool WriteAll(int iFd, const std::string& sText) {
    size_t done = 0;
    while (done < sText.size()) {
        ssize_t n = write(iFd, sText.data() + done, sText.size() - done);
        // A write interrupted by a signal is retried; any other error, or a write of zero bytes,
        // ends with false, so the loop cannot spin.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

CReportFile::~CReportFile() {
    if (m_iFd >= 0) {
        close(m_iFd);
    }
}

bool CReportFile::Create(const std::string& sPath) {
    m_iFd = open(sPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    return m_iFd >= 0;
}

bool CReportFile::Append(const std::string& sPath) {
    m_iFd = open(sPath.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    return m_iFd >= 0;
}

void CReportFile::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = VFormatStringC(format, args);
    va_end(args);
    for (char c : text) {
        if (c == '\n') {
            m_sText += "\r\n";
        } else {
            m_sText += c;
        }
    }
}

bool CReportFile::Close() {
    if (m_iFd < 0) {
        return false;
    }
    bool bOk = WriteAll(m_iFd, m_sText);
    // The buffer is dropped even after a failed write and m_iFd is reset, so a second Close
    // returns false without writing.
    m_sText.clear();
    if (close(m_iFd) != 0) {
        bOk = false;
    }
    m_iFd = -1;
    return bOk;
}

std::string EscapeHtml(const std::string& sText) {
    std::string out;
    out.reserve(sText.size());
    for (char c : sText) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string EscapeXml(const std::string& sText) {
    // Entities come first: their characters are ASCII and pass the loop below unchanged.
    std::string escaped = EscapeHtml(sText);
    std::string out;
    out.reserve(escaped.size());
    for (char c : escaped) {
        unsigned char u = static_cast<unsigned char>(c);
        // Tab, LF and CR are the only control octets kept; every other octet below 0x20 becomes
        // the three UTF-8 octets of U+FFFD.
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r') {
            out += "\xEF\xBF\xBD";
        } else if (u >= 0x80) {
            // Each octet from 0x80 to 0xFF becomes two UTF-8 octets: 0xE9 gives 0xC0|3 = 0xC3,
            // then 0x80|0x29 = 0xA9.
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += c;
        }
    }
    return out;
}

std::string ReportDate(time_t t) {
    struct tm local = {};
    localtime_r(&t, &local);
    char text[64];
    // tm_mon counts from 0 and tm_year from 1900, hence the additions.
    snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d", local.tm_mon + 1, local.tm_mday,
             local.tm_year + 1900, local.tm_hour, local.tm_min);
    return text;
}

void SetReportClockForTest(time_t (*now)()) {
    g_pNow = now;
}

time_t ReportNow() {
    return g_pNow ? g_pNow() : time(nullptr);
}
