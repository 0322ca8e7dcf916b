#include "core/options.h"

#include <cstdio>
#include <cstring>

#include "core/file_replace.h"
#include "core/ini_document.h"
#include "core/logging.h"

COptions g_Options;

namespace {

const char kSettingsFile[] = "settings.ini";
const char kSettingsBackup[] = "settings.ini.bak";
const char kSection[] = "Ostrel";

// Numbers the settings pages take only within a range; the file gets the same.
struct RangedKey {
    const char* key;
    int32_t COptions::*field;
    int32_t iMin;
    int32_t iMax;
    int32_t iDefault;
};
constexpr RangedKey kRangedKeys[] = {
    {"bacnet_port", &COptions::bacnet_port, 1, 65535, 47808},
    {"AutoUpdateTime", &COptions::lAutoUpdateTime, 0, 2147483647, 3600000},
    {"iPollDelay", &COptions::iPollDelay, 0, 2000, 100},
    {"iWritePriorty", &COptions::iWritePriorty, 1, 16, 8},
};

// The twelve MS/TP timing settings, in the order of the file.
struct TimingKey {
    const char* key;
    int32_t COptions::*field;
};
constexpr TimingKey kTimingKeys[] = {
    {"MSTP_Tframe_abort", &COptions::MSTP_Tframe_abort},
    {"MSTP_Tno_token", &COptions::MSTP_Tno_token},
    {"MSTP_Treply_timeout", &COptions::MSTP_Treply_timeout},
    {"MSTP_Nmax_info_frames", &COptions::MSTP_Nmax_info_frames},
    {"MSTP_Npoll", &COptions::MSTP_Npoll},
    {"MSTP_Nmax_master", &COptions::MSTP_Nmax_master},
    {"MSTP_Nretry_token", &COptions::MSTP_Nretry_token},
    {"MSTP_Nmin_octets", &COptions::MSTP_Nmin_octets},
    {"MSTP_Tusage_timeout", &COptions::MSTP_Tusage_timeout},
    {"MSTP_Tslot", &COptions::MSTP_Tslot},
    {"MSTP_Tturnaround", &COptions::MSTP_Tturnaround},
    {"MSTP_Tresend_poll_for_master_timeout", &COptions::MSTP_Tresend_poll_for_master_timeout},
};

std::string NumberedKey(const char* prefix, int number) {
    char key[64];
    snprintf(key, sizeof key, "%s%03d", prefix, number);
    return key;
}

// The number of a flag key "<prefix>%03d" (prefix compared without letter
// case): true for the prefix followed by exactly three digits.
bool FlagNumber(const std::string& name, const char* prefix, int* pNumber) {
    const size_t length = strlen(prefix);
    if (name.size() != length + 3) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    int number = 0;
    for (size_t i = length; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return false;
        }
        number = number * 10 + (name[i] - '0');
    }
    *pNumber = number;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The station address as written: a text of 2 to 99 characters whose first
// non-blank characters are one or two hex digits; anything else gives 0.
uint8_t ParseStationAddress(const std::string& text) {
    if (text.size() < 2 || text.size() > 99) {
        return 0;
    }
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    int value = 0;
    for (int digits = 0; digits < 2 && i < text.size() && HexDigit(text[i]) >= 0; ++digits, ++i) {
        value = value * 16 + HexDigit(text[i]);
    }
    return static_cast<uint8_t>(value);
}

void DumpValue(const char* label, int value) {
    WriteDebugLog("   %-20s = %d", label, value);
}

}  // namespace

bool COptions::Load() {
    SetDefaults();
    m_sLoadFailure.clear();
    m_iLoadFailureLine = 0;
    m_bKeepUnreadFile = false;
    CIniDocument ini(kSettingsFile);
    if (!ini.Load()) {
        if (!ini.LoadFoundNoFile()) {
            m_sLoadFailure = ini.LoadFailure();
            m_iLoadFailureLine = ini.LoadFailureLine();
            m_bKeepUnreadFile = true;
            WriteDebugLog("%s not read: %s", kSettingsFile, m_sLoadFailure.c_str());
        }
        return false;
    }
    ReadFrom(ini);
    return true;
}

bool COptions::LoadText(std::string_view text) {
    SetDefaults();
    m_sLoadFailure.clear();
    m_iLoadFailureLine = 0;
    m_bKeepUnreadFile = false;
    CIniDocument ini(kSettingsFile);
    if (!ini.LoadText(text)) {
        m_sLoadFailure = ini.LoadFailure();
        m_iLoadFailureLine = ini.LoadFailureLine();
        return false;
    }
    ReadFrom(ini);
    return true;
}

void COptions::SetDefaults() {
    Debug = true;
    PacketDebug = false;
    bacnet_port = 47808;
    bAutoUpdate = true;
    lAutoUpdateTime = 3600000;
    lCheckForResponseTime = 300;
    lRefreshDeviceTreeTime = 60000;
    lMaxFeedbackMessageSize = 2048;
    lMinFreeSpace = 10485760;
    bShowModeDlgOnStart = true;
    iDeviceTimeOut = 30;
    cAwaitedInvokeID = 0;
    bWaitingForResponse = false;
    lResponseTimeOut = 2000;
    iSearchTime = 3;
    csSelectedDeviceName = "NULL";
    iPollDelay = 100;
    bEnabledBACnetIP = true;
    bEnabledBACnetEth = true;
    bEnabledBACnetMSTP = true;
    GeneralSettingsRefresh_bAutoRunRefresh = false;
    GeneralSettingsRefresh_bRefreshDevices = true;
    GeneralSettingsRefresh_bRefreshElements = false;
    memset(cOwnMACAddress, 0xFF, sizeof cOwnMACAddress);
    memset(cOwnIPAddress, 0, sizeof cOwnIPAddress);
    memset(HideFYIMessage, 0, sizeof HideFYIMessage);
    bSettingsSheetOpen = false;
    bOverRide_ReadPropertiesFromList = false;
    memset(EnabledPropertyTypes, 0, sizeof EnabledPropertyTypes);
    bOverRide_ReadObjectsFromIndex = false;
    iWritePriorty = 8;
    iMonitorList_refresh_interval = 3;
    MSTP_mac_address = 0;
    MSTP_comm_port = 1;
    MSTP_baud = 38400;
    MSTP_Tframe_abort = 100;
    MSTP_Tno_token = 500;
    MSTP_Treply_timeout = 255;
    MSTP_Nmax_info_frames = 1;
    MSTP_Npoll = 50;
    MSTP_Nmax_master = 127;
    MSTP_Nretry_token = 1;
    MSTP_Nmin_octets = 1;
    MSTP_Tslot = 10;
    MSTP_Tturnaround = 50;
    MSTP_Tusage_timeout = 100;
    MSTP_Tresend_poll_for_master_timeout = 1000;
}

void COptions::ReadFrom(const CIniDocument& ini) {
    if (ini.EntryCount(kSection) == 0) {
        // Nothing was taken from the file (say, CR-only line ends): keep it.
        m_bKeepUnreadFile = true;
        WriteDebugLog("%s holds no setting in the section %s", kSettingsFile, kSection);
    }
    auto readBool = [&](const char* key, bool& field) {
        field = ini.GetBool(kSection, key, field);
    };
    auto readInt = [&](const char* key, int32_t& field) {
        field = ini.GetInt(kSection, key, field);
    };

    readBool("Debug", Debug);
    readBool("PacketDebug", PacketDebug);
    readInt("bacnet_port", bacnet_port);
    readBool("AutoUpdate", bAutoUpdate);
    readInt("AutoUpdateTime", lAutoUpdateTime);
    // Older key names are read first; the current key wins when both are there.
    readInt("lCheckForResponceTime", lCheckForResponseTime);
    readInt("lCheckForResponseTime", lCheckForResponseTime);
    readInt("lRefershDeviceTreeTime", lRefreshDeviceTreeTime);
    readInt("lRefreshDeviceTreeTime", lRefreshDeviceTreeTime);
    readInt("lMaxFeedbackMessageSize", lMaxFeedbackMessageSize);
    readInt("lMinFreeSpace", lMinFreeSpace);
    readBool("bShowModeDlgOnStart", bShowModeDlgOnStart);
    readInt("iDeviceTimeOut", iDeviceTimeOut);
    readInt("iSearchTime", iSearchTime);
    readInt("iPollDelay", iPollDelay);
    readBool("bEnabledBACnetIP", bEnabledBACnetIP);
    readBool("bEnabledBACnetEth", bEnabledBACnetEth);
    readBool("bEnabledBACnetMSTP", bEnabledBACnetMSTP);
    readBool("GeneralSettingsRefresh_bAutoRunRefresh", GeneralSettingsRefresh_bAutoRunRefresh);
    readBool("GeneralSettingsRefresh_bRefreshDevies", GeneralSettingsRefresh_bRefreshDevices);
    readBool("GeneralSettingsRefresh_bRefreshDevices", GeneralSettingsRefresh_bRefreshDevices);
    readBool("GeneralSettingsRefresh_bRefreshElements", GeneralSettingsRefresh_bRefreshElements);
    readBool("bOverRide_ReadPropertiesFromList", bOverRide_ReadPropertiesFromList);
    readBool("bOverRide_ReadObjectsFromIndex", bOverRide_ReadObjectsFromIndex);
    readInt("iWritePriorty", iWritePriorty);
    readInt("iMonitorList_refresh_interval", iMonitorList_refresh_interval);
    readInt("MSTP_comm_port", MSTP_comm_port);
    readInt("MSTP_baud", MSTP_baud);
    // The MS/TP timing keys are read back too, with the held values as defaults.
    for (const TimingKey& timing : kTimingKeys) {
        readInt(timing.key, this->*timing.field);
    }

    // The flag keys that are there, found in one pass over the section's
    // entries instead of 1170 lookups; a missing flag stays 0.
    if (const IniSection* section = ini.GetSection(kSection)) {
        for (const std::string& name : section->names) {
            int number = -1;
            if (FlagNumber(name, "enabledpropertytypes_", &number) && number < kPropertyTypeCount) {
                EnabledPropertyTypes[number] = ini.GetBool(kSection, name, false);
            } else if (FlagNumber(name, "lockingfyimessagebox_", &number)) {
                HideFYIMessage[number] = ini.GetBool(kSection, name, false);
            }
        }
    }
    for (const RangedKey& ranged : kRangedKeys) {
        int32_t& field = this->*ranged.field;
        if (field < ranged.iMin || field > ranged.iMax) {
            WriteDebugLog("%s: %s=%d is outside %d to %d; %d is used", kSettingsFile, ranged.key,
                          field, ranged.iMin, ranged.iMax, ranged.iDefault);
            field = ranged.iDefault;
        }
    }
    csSelectedDeviceName = ini.GetString(kSection, "csSelectedDeviceName", "");
    MSTP_mac_address = ParseStationAddress(ini.GetString(kSection, "MSTP_mac_address", ""));

    Dump();
}

void COptions::WriteTo(CIniDocument& ini) const {
    auto setBool = [&](const char* key, bool value) { ini.SetBool(kSection, key, value); };
    auto setInt = [&](const char* key, int32_t value) { ini.SetInt(kSection, key, value); };

    setBool("Debug", Debug);
    setBool("PacketDebug", PacketDebug);
    setInt("bacnet_port", bacnet_port);
    setBool("AutoUpdate", bAutoUpdate);
    setInt("AutoUpdateTime", lAutoUpdateTime);
    setInt("lCheckForResponseTime", lCheckForResponseTime);
    setInt("lRefreshDeviceTreeTime", lRefreshDeviceTreeTime);
    setInt("lMaxFeedbackMessageSize", lMaxFeedbackMessageSize);
    setInt("lMinFreeSpace", lMinFreeSpace);
    setInt("iSearchTime", iSearchTime);
    ini.SetString(kSection, "csSelectedDeviceName", csSelectedDeviceName);

    setBool("bEnabledBACnetIP", bEnabledBACnetIP);
    setBool("bEnabledBACnetEth", bEnabledBACnetEth);
    setBool("bEnabledBACnetMSTP", bEnabledBACnetMSTP);
    setBool("bShowModeDlgOnStart", bShowModeDlgOnStart);
    setInt("iDeviceTimeOut", iDeviceTimeOut);

    setBool("bOverRide_ReadPropertiesFromList", bOverRide_ReadPropertiesFromList);
    setBool("bOverRide_ReadObjectsFromIndex", bOverRide_ReadObjectsFromIndex);
    setInt("iPollDelay", iPollDelay);
    setInt("iMonitorList_refresh_interval", iMonitorList_refresh_interval);

    char station[8];
    snprintf(station, sizeof station, "%02X", MSTP_mac_address);
    ini.SetString(kSection, "MSTP_mac_address", station);
    setInt("MSTP_comm_port", MSTP_comm_port);
    setInt("MSTP_baud", MSTP_baud);
    setInt("iWritePriorty", iWritePriorty);

    for (const TimingKey& timing : kTimingKeys) {
        setInt(timing.key, this->*timing.field);
    }

    setBool("GeneralSettingsRefresh_bAutoRunRefresh", GeneralSettingsRefresh_bAutoRunRefresh);
    setBool("GeneralSettingsRefresh_bRefreshDevices", GeneralSettingsRefresh_bRefreshDevices);
    setBool("GeneralSettingsRefresh_bRefreshElements", GeneralSettingsRefresh_bRefreshElements);

    // Only set flags are written; a missing flag reads as 0.
    for (int i = 0; i < kPropertyTypeCount; ++i) {
        if (EnabledPropertyTypes[i]) {
            setBool(NumberedKey("EnabledPropertyTypes_", i).c_str(), true);
        }
    }
    for (int i = 0; i < kFYIMessageCount; ++i) {
        if (HideFYIMessage[i]) {
            setBool(NumberedKey("LockingFYIMessageBox_", i).c_str(), true);
        }
    }
}

std::string COptions::SettingsText() const {
    CIniDocument ini(kSettingsFile);
    WriteTo(ini);
    return ini.Text();
}

bool COptions::Save() {
    CIniDocument ini(kSettingsFile);
    WriteTo(ini);
    Dump();
    if (m_bKeepUnreadFile) {
        std::string reason;
        if (!KeepBackupCopy(kSettingsFile, kSettingsBackup, &reason)) {
            WriteLog(
                "%s not saved: it could not be read, and no copy of it could be kept as %s "
                "(%s)",
                kSettingsFile, kSettingsBackup, reason.c_str());
            return false;
        }
        m_bKeepUnreadFile = false;
        WriteLog("%s could not be read; the old file is kept as %s", kSettingsFile,
                 kSettingsBackup);
    }
    if (!ini.Save()) {
        WriteLog("%s not saved: %s", kSettingsFile, ini.SaveFailure().c_str());
        return false;
    }
    return true;
}

void COptions::Dump() {
    WriteDebugLog("Settings: ");
    WriteDebugLog("===========================");
    DumpValue("bEnabledBACnetIP", bEnabledBACnetIP);
    DumpValue("bEnabledBACnetEth", bEnabledBACnetEth);
    DumpValue("bEnabledBACnetMSTP", bEnabledBACnetMSTP);
    DumpValue("iPollDelay", iPollDelay);
    DumpValue("lCheckForResponceTime", lCheckForResponseTime);
    DumpValue("lRefershDeviceTreeTime", lRefreshDeviceTreeTime);
    DumpValue("iMonitorList_refresh_interval", iMonitorList_refresh_interval);
    WriteDebugLog("   ");
    WriteDebugLog("   Auto Update");
    WriteDebugLog("   ------------------------");
    DumpValue("bAutoUpdate", bAutoUpdate);
    DumpValue("lAutoUpdateTime", lAutoUpdateTime);
    WriteDebugLog("   ");
    WriteDebugLog("   BACnet");
    WriteDebugLog("   ------------------------");
    DumpValue("bacnet_port", bacnet_port);
    WriteDebugLog("   ");
    WriteDebugLog("   MSTP");
    WriteDebugLog("   ------------------------");
    WriteDebugLog("   %-20s = 0x%02X", "MSTP_mac_address", MSTP_mac_address);
    DumpValue("MSTP_comm_port", MSTP_comm_port);
    DumpValue("MSTP_baud", MSTP_baud);
    for (const TimingKey& timing : kTimingKeys) {
        DumpValue(timing.key, this->*timing.field);
    }
    WriteDebugLog("   ");
}
