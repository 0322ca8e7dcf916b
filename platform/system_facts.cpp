/*
 * Reads machine facts from text and system calls: the CPU speed from cpuinfo text, the free disk
 * bytes through statvfs, and the major and minor numbers from the capture library's version text.
 * ReadNumber is the shared digit scanner. It moves pos past the digits, so callers can then check
 * the character that follows, such as the "." between major and minor. ProcSpeedRead only loads
 * /proc/cpuinfo and passes the text to ProcSpeedFromCpuinfo, so the parser can be fed any text.
 */
#include "platform/system_facts.h"

#include <sys/statvfs.h>

#include <cctype>
#include <climits>
#include <fstream>
#include <sstream>

namespace {

// Reads a decimal number at pos; false when no digit is there.
bool ReadNumber(const std::string& s, size_t& pos, long* pValue) {
    size_t start = pos;
    long value = 0;
    while (pos < s.size() && isdigit(static_cast<unsigned char>(s[pos]))) {
        // value must be at most (LONG_MAX - 9) / 10 before the multiply, so that value * 10 + 9
        // still fits in a long; a longer digit run returns false and leaves *pValue unwritten.
        if (value > (LONG_MAX - 9) / 10) {
            return false;
        }
        value = value * 10 + (s[pos] - '0');
        pos++;
    }
    *pValue = value;
    // With no digit at pos, *pValue is still set to 0, but the result is false.
    return pos > start;
}

}  // namespace

std::string ProcSpeedFromCpuinfo(const std::string& sCpuinfo) {
    std::istringstream in(sCpuinfo);
    std::string line;
    while (std::getline(in, line)) {
        // A line shorter than "cpu MHz" compares unequal and is skipped.
        if (line.compare(0, 7, "cpu MHz") != 0) {
            continue;
        }
        size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        // "cpu MHz\t: 2893.202" gives pos at '2'; ReadNumber stops at '.', so the result is "2893"
        // and the fraction is dropped, not rounded.
        size_t pos = line.find_first_not_of(" \t", colon + 1);
        long lMHz = 0;
        if (pos == std::string::npos || !ReadNumber(line, pos, &lMHz)) {
            continue;
        }
        return std::to_string(lMHz);
    }
    return "N/A";
}

std::string ProcSpeedRead() {
    std::ifstream in("/proc/cpuinfo");
    if (!in) {
        return "N/A";
    }
    std::stringstream text;
    text << in.rdbuf();
    return ProcSpeedFromCpuinfo(text.str());
}

bool FreeDiskBytes(const std::string& sPath, uint64_t* pFreeBytes) {
    struct statvfs fs {};
    if (statvfs(sPath.c_str(), &fs) != 0) {
        return false;
    }
    *pFreeBytes = static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_frsize);
    return true;
}

bool ParsePcapVersion(const std::string& sVersion, int* pMajor, int* pMinor) {
    const std::string sKey = "version ";
    size_t pos = sVersion.find(sKey);
    if (pos == std::string::npos) {
        return false;
    }
    pos += sKey.size();
    long lMajor = 0;
    long lMinor = 0;
    // "version 1.10.3" reads 1, stops at '.', then reads 10 and ignores ".3"; "version 2" has no
    // '.' and is false.
    if (!ReadNumber(sVersion, pos, &lMajor) || pos >= sVersion.size() || sVersion[pos] != '.') {
        return false;
    }
    pos++;
    if (!ReadNumber(sVersion, pos, &lMinor) || lMajor > INT_MAX || lMinor > INT_MAX) {
        return false;
    }
    *pMajor = static_cast<int>(lMajor);
    *pMinor = static_cast<int>(lMinor);
    return true;
}

bool IsPcapVersionTooOld(const std::string& sVersion) {
    int iMajor = 0;
    int iMinor = 0;
    if (!ParsePcapVersion(sVersion, &iMajor, &iMinor)) {
        // Text that cannot be parsed counts as too old.
        return true;
    }
    // 1.9 and 0.99 are too old; 1.10 and 2.0 are not.
    return iMajor < 1 || (iMajor == 1 && iMinor < 10);
}
