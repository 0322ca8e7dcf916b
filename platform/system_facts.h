// Facts about the machine that the start-up sequence logs and checks.
#pragma once

#include <cstdint>
#include <string>

// The first "cpu MHz" of /proc/cpuinfo as a whole number ("2893"), else "N/A".
std::string ProcSpeedRead();
// The same from the text of a cpuinfo file.
std::string ProcSpeedFromCpuinfo(const std::string& sCpuinfo);

// Bytes free to an unprivileged user on the file system that holds the path;
// false when the file system cannot be asked.
bool FreeDiskBytes(const std::string& sPath, uint64_t* pFreeBytes);

// Reads "<major>.<minor>" after "version " in the capture library's version
// text ("libpcap version 1.10.3 (with TPACKET_V3)" gives 1 and 10); false when
// the text holds no such number.
bool ParsePcapVersion(const std::string& sVersion, int* pMajor, int* pMinor);
// True when the text names no version or one older than 1.10.
bool IsPcapVersionTooOld(const std::string& sVersion);
