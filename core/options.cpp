/*
 * Loads, saves and dumps the options through one table, kSettings, which ties each key of the
 * section "Ostrel" to a member pointer of COptions, its kind, an older key, a dump label and an
 * optional range. A load first resets every table setting and the per-session state to the
 * defaults (StartLoad). ReadFrom then reads each table entry, picks up the numbered flag keys in
 * one pass over the section, replaces out-of-range numbers and dumps. Save builds a fresh document
 * with WriteTo and, after a load that found an unreadable file, first keeps that file as a backup.
 * Dump finds its keys in the table through kDumpGroups.
 */
#include "core/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/file_replace.h"
#include "core/ini_document.h"
#include "core/logging.h"

COptions g_Options;

namespace {

const char kSettingsFile[] = "settings.ini";
const char kSettingsBackup[] = "settings.ini.bak";
const char kSection[] = "Ostrel";

// One setting of the file: its key, the older key read before it (the current
// key wins when both are there) and the name the dump gives it. Integers may
// have the range the settings pages accept (or, for the MS/TP timings, the
// node's). Its default is the field's value in a default-constructed COptions.
enum class SettingKind { kBool, kInt, kText, kStation };
// Only the member pointer that matches kind is set; the others stay nullptr, and every switch
// below dereferences only the one its kind names. iMin and iMax count only while bRanged is true.
struct SettingKey {
    const char* key;
    SettingKind kind;
    bool COptions::*boolField = nullptr;
    int32_t COptions::*intField = nullptr;
    std::string COptions::*textField = nullptr;
    uint8_t COptions::*byteField = nullptr;
    const char* olderKey = nullptr;
    const char* dumpLabel = nullptr;
    bool bRanged = false;
    int32_t iMin = 0;
    int32_t iMax = 0;

    // The dump shows the older spelling for some keys; for example, lCheckForResponseTime is
    // dumped as "lCheckForResponceTime".
    const char* Label() const { return dumpLabel ? dumpLabel : key; }
};

// The designated initialisers leave the other pointers, the range and bRanged at their nullptr, 0
// and false initialisers.
constexpr SettingKey Bool(const char* key, bool COptions::*field, const char* olderKey = nullptr,
                          const char* dumpLabel = nullptr) {
    return {.key = key,
            .kind = SettingKind::kBool,
            .boolField = field,
            .olderKey = olderKey,
            .dumpLabel = dumpLabel};
}
constexpr SettingKey Int(const char* key, int32_t COptions::*field, const char* olderKey = nullptr,
                         const char* dumpLabel = nullptr) {
    return {.key = key,
            .kind = SettingKind::kInt,
            .intField = field,
            .olderKey = olderKey,
            .dumpLabel = dumpLabel};
}
// Ranged keys never get an older key, so only the current key is read for them.
constexpr SettingKey Ranged(const char* key, int32_t COptions::*field, int32_t iMin, int32_t iMax,
                            const char* dumpLabel = nullptr) {
    SettingKey setting = Int(key, field, nullptr, dumpLabel);
    setting.bRanged = true;
    setting.iMin = iMin;
    setting.iMax = iMax;
    return setting;
}

// An MS/TP timing: the node's fields are unsigned, so a negative value is out
// of range.
constexpr SettingKey Timing(const char* key, int32_t COptions::*field) {
    // The range is 0 to INT32_MAX, so only a negative value is replaced.
    return Ranged(key, field, 0, 2147483647);
}

// Every key of the file in the order it is written. A missing text reads as
// "", a missing station address as 0.
const SettingKey kSettings[] = {
    Bool("Debug", &COptions::Debug),
    Bool("PacketDebug", &COptions::PacketDebug),
    Ranged("bacnet_port", &COptions::bacnet_port, 1, 65535),
    Bool("AutoUpdate", &COptions::bAutoUpdate, nullptr, "bAutoUpdate"),
    Ranged("AutoUpdateTime", &COptions::lAutoUpdateTime, 0, 2147483647, "lAutoUpdateTime"),
    Int("lCheckForResponseTime", &COptions::lCheckForResponseTime, "lCheckForResponceTime",
        "lCheckForResponceTime"),
    Int("lRefreshDeviceTreeTime", &COptions::lRefreshDeviceTreeTime, "lRefershDeviceTreeTime",
        "lRefershDeviceTreeTime"),
    Int("lMaxFeedbackMessageSize", &COptions::lMaxFeedbackMessageSize),
    Int("lMinFreeSpace", &COptions::lMinFreeSpace),
    Int("iSearchTime", &COptions::iSearchTime),
    {.key = "csSelectedDeviceName",
     .kind = SettingKind::kText,
     .textField = &COptions::csSelectedDeviceName},
    Bool("bEnabledBACnetIP", &COptions::bEnabledBACnetIP),
    Bool("bEnabledBACnetEth", &COptions::bEnabledBACnetEth),
    Bool("bEnabledBACnetMSTP", &COptions::bEnabledBACnetMSTP),
    Bool("bShowModeDlgOnStart", &COptions::bShowModeDlgOnStart),
    Int("iDeviceTimeOut", &COptions::iDeviceTimeOut),
    Bool("bOverRide_ReadPropertiesFromList", &COptions::bOverRide_ReadPropertiesFromList),
    Bool("bOverRide_ReadObjectsFromIndex", &COptions::bOverRide_ReadObjectsFromIndex),
    Ranged("iPollDelay", &COptions::iPollDelay, 0, 2000),
    Int("iMonitorList_refresh_interval", &COptions::iMonitorList_refresh_interval),
    {.key = "MSTP_mac_address",
     .kind = SettingKind::kStation,
     .byteField = &COptions::MSTP_mac_address},
    Int("MSTP_comm_port", &COptions::MSTP_comm_port),
    Int("MSTP_baud", &COptions::MSTP_baud),
    Ranged("iWritePriorty", &COptions::iWritePriorty, 1, 16),
    Timing("MSTP_Tframe_abort", &COptions::MSTP_Tframe_abort),
    Timing("MSTP_Tno_token", &COptions::MSTP_Tno_token),
    Timing("MSTP_Treply_timeout", &COptions::MSTP_Treply_timeout),
    Timing("MSTP_Nmax_info_frames", &COptions::MSTP_Nmax_info_frames),
    Timing("MSTP_Npoll", &COptions::MSTP_Npoll),
    Timing("MSTP_Nmax_master", &COptions::MSTP_Nmax_master),
    Timing("MSTP_Nretry_token", &COptions::MSTP_Nretry_token),
    Timing("MSTP_Nmin_octets", &COptions::MSTP_Nmin_octets),
    Timing("MSTP_Tusage_timeout", &COptions::MSTP_Tusage_timeout),
    Timing("MSTP_Tslot", &COptions::MSTP_Tslot),
    Timing("MSTP_Tturnaround", &COptions::MSTP_Tturnaround),
    Timing("MSTP_Tresend_poll_for_master_timeout", &COptions::MSTP_Tresend_poll_for_master_timeout),
    Bool("GeneralSettingsRefresh_bAutoRunRefresh",
         &COptions::GeneralSettingsRefresh_bAutoRunRefresh),
    Bool("GeneralSettingsRefresh_bRefreshDevices",
         &COptions::GeneralSettingsRefresh_bRefreshDevices,
         "GeneralSettingsRefresh_bRefreshDevies"),
    Bool("GeneralSettingsRefresh_bRefreshElements",
         &COptions::GeneralSettingsRefresh_bRefreshElements),
};

// A linear, case-sensitive search of the table. Only Dump calls it, with the keys of kDumpGroups,
// so a misspelt dump key aborts the process at the first Dump.
const SettingKey& Setting(std::string_view key) {
    for (const SettingKey& setting : kSettings) {
        if (key == setting.key) {
            return setting;
        }
    }
    abort();  // a dump key missing from the table
}

// The dump: headed groups of keys of the table.
struct DumpGroup {
    const char* heading;  // nullptr: the first group, without a heading
    std::initializer_list<const char*> keys;
};
// Keys of the table that are not listed here, such as Debug, csSelectedDeviceName or
// iWritePriorty, do not appear in the dump.
const DumpGroup kDumpGroups[] = {
    {nullptr,
     {"bEnabledBACnetIP", "bEnabledBACnetEth", "bEnabledBACnetMSTP", "iPollDelay",
      "lCheckForResponseTime", "lRefreshDeviceTreeTime", "iMonitorList_refresh_interval"}},
    {"Auto Update", {"AutoUpdate", "AutoUpdateTime"}},
    {"BACnet", {"bacnet_port"}},
    {"MSTP",
     {"MSTP_mac_address", "MSTP_comm_port", "MSTP_baud", "MSTP_Tframe_abort", "MSTP_Tno_token",
      "MSTP_Treply_timeout", "MSTP_Nmax_info_frames", "MSTP_Npoll", "MSTP_Nmax_master",
      "MSTP_Nretry_token", "MSTP_Nmin_octets", "MSTP_Tusage_timeout", "MSTP_Tslot",
      "MSTP_Tturnaround", "MSTP_Tresend_poll_for_master_timeout"}},
};

// %03d is a minimum width: ("EnabledPropertyTypes_", 7) gives "EnabledPropertyTypes_007", and 999
// gives "..._999".
std::string NumberedKey(const char* prefix, int number) {
    char key[64];
    snprintf(key, sizeof key, "%s%03d", prefix, number);
    return key;
}

// The number of a flag key "<prefix>%03d" (prefix compared without letter
// case): true for the prefix followed by exactly three digits.
bool FlagNumber(const std::string& name, const char* prefix, int* pNumber) {
    const size_t length = strlen(prefix);
    // The name must be the prefix plus exactly three characters, so "enabledpropertytypes_0007"
    // and "enabledpropertytypes_7" are both rejected.
    if (name.size() != length + 3 ||
        !IniNameEqual()(std::string_view(name).substr(0, length), prefix)) {
        return false;
    }
    int number = 0;
    for (size_t i = length; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return false;
        }
        // With exactly three digits the number is always 0 to 999.
        number = number * 10 + (name[i] - '0');
    }
    *pNumber = number;
    return true;
}

// Returns -1 for any character that is not a hex digit, which ends the digit loop of
// ParseStationAddress.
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
    // A one-character text gives 0: "7" reads as 0 while "07" reads as 7. WriteSetting always
    // writes two characters.
    if (text.size() < 2 || text.size() > 99) {
        return 0;
    }
    size_t i = 0;
    // Skips spaces and the characters tab through carriage return (tab, line feed, vertical tab,
    // form feed, carriage return).
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    int value = 0;
    // Reads at most two digits, so the value stays at or below 255 and the cast is exact: " 1F3"
    // gives 0x1F, and "G1" gives 0.
    for (int digits = 0; digits < 2 && i < text.size() && HexDigit(text[i]) >= 0; ++digits, ++i) {
        value = value * 16 + HexDigit(text[i]);
    }
    return static_cast<uint8_t>(value);
}

// A bool field arrives promoted to int and prints as 0 or 1. The label is padded to 20 columns.
void DumpValue(const char* label, int value) {
    WriteDebugLog("   %-20s = %d", label, value);
}

// What one setting of the table does on reset, read, write and dump.
template <typename T>
void ReadKeys(const CIniDocument& ini, const SettingKey& setting, T& field,
              T (CIniDocument::*get)(std::string_view, std::string_view, T) const) {
    // The older key is read with the current value as its fallback, and the current key with that
    // result as its fallback. If the file has only lCheckForResponceTime=500, the field becomes
    // 500; if both keys are there, lCheckForResponseTime wins.
    if (setting.olderKey) {
        field = (ini.*get)(kSection, setting.olderKey, field);
    }
    field = (ini.*get)(kSection, setting.key, field);
}

// Copies from the single default-constructed COptions, so the defaults are exactly the member
// initialisers.
void ResetSetting(COptions& options, const SettingKey& setting) {
    switch (setting.kind) {
        case SettingKind::kBool:
            options.*setting.boolField = COptions::Defaults().*setting.boolField;
            break;
        case SettingKind::kInt:
            options.*setting.intField = COptions::Defaults().*setting.intField;
            break;
        case SettingKind::kText:
            options.*setting.textField = COptions::Defaults().*setting.textField;
            break;
        case SettingKind::kStation:
            options.*setting.byteField = COptions::Defaults().*setting.byteField;
            break;
    }
}

// Text and station settings have no fallback to the reset value: a missing csSelectedDeviceName
// becomes "", not the initialiser "NULL", and a missing MSTP_mac_address becomes 0.
void ReadSetting(COptions& options, const CIniDocument& ini, const SettingKey& setting) {
    switch (setting.kind) {
        case SettingKind::kBool:
            ReadKeys(ini, setting, options.*setting.boolField, &CIniDocument::GetBool);
            break;
        case SettingKind::kInt:
            ReadKeys(ini, setting, options.*setting.intField, &CIniDocument::GetInt);
            break;
        case SettingKind::kText:
            options.*setting.textField = ini.GetString(kSection, setting.key, "");
            break;
        case SettingKind::kStation:
            options.*setting.byteField =
                ParseStationAddress(ini.GetString(kSection, setting.key, ""));
            break;
    }
}

// A number outside its range is logged and replaced by its default.
void KeepInRange(COptions& options, const SettingKey& setting) {
    // Only entries built with Ranged or Timing are checked.
    if (!setting.bRanged) {
        return;
    }
    int32_t& field = options.*setting.intField;
    const int32_t iDefault = COptions::Defaults().*setting.intField;
    // For example, bacnet_port=0 is logged and becomes 47808, and iWritePriorty=17 becomes 8.
    if (field < setting.iMin || field > setting.iMax) {
        WriteDebugLog("%s: %s=%d is outside %d to %d; %d is used", kSettingsFile, setting.key,
                      field, setting.iMin, setting.iMax, iDefault);
        field = iDefault;
    }
}

// Settings are set in table order, which gives the order of the keys in the written file.
void WriteSetting(const COptions& options, CIniDocument& ini, const SettingKey& setting) {
    switch (setting.kind) {
        case SettingKind::kBool:
            ini.SetBool(kSection, setting.key, options.*setting.boolField);
            break;
        case SettingKind::kInt:
            ini.SetInt(kSection, setting.key, options.*setting.intField);
            break;
        case SettingKind::kText:
            ini.SetString(kSection, setting.key, options.*setting.textField);
            break;
        case SettingKind::kStation: {
            char station[8];
            // Always two uppercase hex digits: 10 is written as "0A", which ParseStationAddress
            // reads back as 10.
            snprintf(station, sizeof station, "%02X", options.*setting.byteField);
            ini.SetString(kSection, setting.key, station);
            break;
        }
    }
}

void DumpSetting(const COptions& options, const SettingKey& setting) {
    switch (setting.kind) {
        case SettingKind::kBool:
            DumpValue(setting.Label(), options.*setting.boolField);
            break;
        case SettingKind::kInt:
            DumpValue(setting.Label(), options.*setting.intField);
            break;
        case SettingKind::kText:
            WriteDebugLog("   %-20s = %s", setting.Label(), (options.*setting.textField).c_str());
            break;
        case SettingKind::kStation:
            WriteDebugLog("   %-20s = 0x%02X", setting.Label(), options.*setting.byteField);
            break;
    }
}

}  // namespace

// A function-local static, built once on the first call; its initialisation is thread-safe under
// C++11.
const COptions& COptions::Defaults() {
    static const COptions defaults;
    return defaults;
}

// Returns false both when there is no file and when the file could not be read. Either way the
// fields keep the defaults StartLoad set. Only an unreadable file sets m_bKeepUnreadFile, so that
// the next Save keeps it as settings.ini.bak instead of silently overwriting it.
bool COptions::Load() {
    StartLoad();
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

// Unlike Load, a failure here is neither logged nor marks any file to keep. A successful parse
// still dumps through ReadFrom.
bool COptions::LoadText(std::string_view text) {
    StartLoad();
    CIniDocument ini(kSettingsFile);
    if (!ini.LoadText(text)) {
        m_sLoadFailure = ini.LoadFailure();
        m_iLoadFailureLine = ini.LoadFailureLine();
        return false;
    }
    ReadFrom(ini);
    return true;
}

// Must run before ReadFrom, because ReadFrom and the flag scan only overwrite what the text holds;
// without it, values and flags of an earlier load would survive.
void COptions::StartLoad() {
    m_sLoadFailure.clear();
    m_iLoadFailureLine = 0;
    m_bKeepUnreadFile = false;
    for (const SettingKey& setting : kSettings) {
        ResetSetting(*this, setting);
    }
    // The state a load starts afresh; the receive pause, the update question and
    // the elapsed response time stay as they are.
    const COptions& defaults = COptions::Defaults();
    cAwaitedInvokeID = defaults.cAwaitedInvokeID;
    bWaitingForResponse = defaults.bWaitingForResponse;
    lResponseTimeOut = defaults.lResponseTimeOut;
    memcpy(cOwnMACAddress, defaults.cOwnMACAddress, sizeof cOwnMACAddress);
    memcpy(cOwnIPAddress, defaults.cOwnIPAddress, sizeof cOwnIPAddress);
    memcpy(HideFYIMessage, defaults.HideFYIMessage, sizeof HideFYIMessage);
    bSettingsSheetOpen = defaults.bSettingsSheetOpen;
    memcpy(EnabledPropertyTypes, defaults.EnabledPropertyTypes, sizeof EnabledPropertyTypes);
}

void COptions::ReadFrom(const CIniDocument& ini) {
    // A readable file whose section is empty or missing is treated like an unreadable one for
    // saving: the next Save keeps it as a backup first.
    if (ini.EntryCount(kSection) == 0) {
        // Nothing was taken from the file (say, CR-only line ends): keep it.
        m_bKeepUnreadFile = true;
        WriteDebugLog("%s holds no setting in the section %s", kSettingsFile, kSection);
    }
    for (const SettingKey& setting : kSettings) {
        ReadSetting(*this, ini, setting);
    }

    // The flag keys that are there, found in one pass over the section's
    // entries instead of 1170 lookups; a missing flag stays 0.
    if (const IniSection* section = ini.GetSection(kSection)) {
        for (const std::string& name : section->names) {
            int number = -1;
            // The three-digit number can exceed the 170 property types, so
            // "EnabledPropertyTypes_170" and above are ignored.
            if (FlagNumber(name, "enabledpropertytypes_", &number) && number < kPropertyTypeCount) {
                EnabledPropertyTypes[number] = ini.GetBool(kSection, name, false);
            } else if (FlagNumber(name, "lockingfyimessagebox_", &number)) {
                HideFYIMessage[number] = ini.GetBool(kSection, name, false);
            }
        }
    }
    // Runs after all keys are read, so a value taken from an older key is checked as well.
    for (const SettingKey& setting : kSettings) {
        KeepInRange(*this, setting);
    }

    // Every successful Load and LoadText ends with a dump in the debug log.
    Dump();
}

// Writes into the document it is given. Save and SettingsText pass a fresh one, so keys absent
// from the table and cleared flags do not reach the file.
void COptions::WriteTo(CIniDocument& ini) const {
    for (const SettingKey& setting : kSettings) {
        WriteSetting(*this, ini, setting);
    }

    // Only set flags are written; a missing flag reads as 0.
    for (int i = 0; i < kPropertyTypeCount; ++i) {
        if (EnabledPropertyTypes[i]) {
            ini.SetBool(kSection, NumberedKey("EnabledPropertyTypes_", i), true);
        }
    }
    for (int i = 0; i < kFYIMessageCount; ++i) {
        if (HideFYIMessage[i]) {
            ini.SetBool(kSection, NumberedKey("LockingFYIMessageBox_", i), true);
        }
    }
}

// The text Save would write, built without a dump, a backup or any file access.
std::string COptions::SettingsText() const {
    CIniDocument ini(kSettingsFile);
    WriteTo(ini);
    return ini.Text();
}

// The dump is written even when the save then fails.
bool COptions::Save() {
    CIniDocument ini(kSettingsFile);
    WriteTo(ini);
    Dump();
    // The backup is made once: the flag is cleared only after a successful copy. A failed copy
    // writes nothing and leaves the flag set, so the next Save tries again.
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
    // Failures go to the message log through WriteLog, which also copies them into the debug log.
    if (!ini.Save()) {
        WriteLog("%s not saved: %s", kSettingsFile, ini.SaveFailure().c_str());
        return false;
    }
    return true;
}

// Every line goes through WriteDebugLog, so nothing is written while g_bDebugLogEnabled is false.
void COptions::Dump() {
    WriteDebugLog("Settings: ");
    WriteDebugLog("===========================");
    for (const DumpGroup& group : kDumpGroups) {
        if (group.heading) {
            WriteDebugLog("   ");
            WriteDebugLog("   %s", group.heading);
            WriteDebugLog("   ------------------------");
        }
        for (const char* key : group.keys) {
            DumpSetting(*this, Setting(key));
        }
    }
    WriteDebugLog("   ");
}
