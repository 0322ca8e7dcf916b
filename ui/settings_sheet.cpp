/*
 * Copies the options into per-page value structs with their unit conversions, and writes them back
 * when the sheet is confirmed. Writing back sets each group of options before the host opener that
 * reads them, then saves. The rest is the pages' own logic: typed-number parsing and its refusal
 * texts, storing property-type ticks with a one-time warning, adapter rows, baud entries,
 * serial-port probing and the MSTP station text. The pages call these helpers; the only shared
 * state is the replaceable adapter lister.
 */
#include "ui/settings_sheet.h"

#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>

#include "bacnet/enum_texts.h"
#include "core/strings.h"
#include "links/com_port.h"
#include "webclient/kelvane_com.h"

namespace {

// MinFreeSpace is stored in bytes and shown in MB; 2^20 bytes per MB.
constexpr int32_t kBytesPerMB = 1048576;
constexpr int32_t kMsPerMinute = 60000;
constexpr int kRefreshHelpMessage = 276;

// Goes through unsigned char so bytes above 0x7F are valid input to tolower; used for case-blind
// comparisons.
std::string Lower(std::string csText) {
    for (char& c : csText) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return csText;
}

// The search resumes after the inserted text, so a replacement that contains csFrom is not scanned
// again.
std::string ReplaceAll(std::string csText, const std::string& csFrom, const std::string& csTo) {
    for (size_t at = csText.find(csFrom); at != std::string::npos;
         at = csText.find(csFrom, at + csTo.size())) {
        csText.replace(at, csFrom.size(), csTo);
    }
    return csText;
}

// Four decimal numbers separated by dots into four octets, in that order.
void StoreOwnAddress(const std::string& csText, uint8_t cAddress[4]) {
    unsigned int a[4] = {};
    // Octets are stored only when all four numbers parse, otherwise the old address stays; a
    // number above 255 keeps only its low eight bits (300 gives 44).
    if (sscanf(csText.c_str(), "%u.%u.%u.%u", &a[0], &a[1], &a[2], &a[3]) == 4) {
        for (int i = 0; i < 4; ++i) {
            cAddress[i] = static_cast<uint8_t>(a[i]);
        }
    }
}

// A function-local static, built on first use and empty until SetAdapterLister fills it; while
// empty, ListAdapters uses the library's lister.
AdapterLister& Lister() {
    static AdapterLister lister;
    return lister;
}

// A typed number: blanks, a sign, digits, blanks and nothing else.
struct TypedInteger {
    bool bWhole = false;  // the text is one number
    bool bNegative = false;
    bool bTooLong = false;  // more digits than a 64-bit value holds
    int64_t iValue = 0;
};

size_t SkipSpaces(const std::string& csText, size_t i) {
    while (i < csText.size() && std::isspace(static_cast<unsigned char>(csText[i]))) {
        ++i;
    }
    return i;
}

// Trace of " -42 ": blanks skipped, sign noted, digits give 42, trailing blanks reach the end so
// bWhole is set, then the value is negated to -42. "12a" and a lone "+" leave bWhole false. Once
// the value passes INT64_MAX / 100, each further digit sets bTooLong instead of being added.
TypedInteger ScanTypedInteger(const std::string& csText) {
    TypedInteger typed;
    size_t i = SkipSpaces(csText, 0);
    if (i < csText.size() && (csText[i] == '-' || csText[i] == '+')) {
        typed.bNegative = csText[i] == '-';
        ++i;
    }
    const size_t iFirstDigit = i;
    for (; i < csText.size() && std::isdigit(static_cast<unsigned char>(csText[i])); ++i) {
        if (typed.iValue > INT64_MAX / 100) {
            typed.bTooLong = true;
        } else {
            typed.iValue = typed.iValue * 10 + (csText[i] - '0');
        }
    }
    // At least one digit, and nothing but blanks after the last one.
    typed.bWhole = i > iFirstDigit && SkipSpaces(csText, i) == csText.size();
    if (typed.bNegative)
        typed.iValue = -typed.iValue;
    return typed;
}

}  // namespace

// The "::" separates the tree's parent node from the child's caption; a number outside the enum
// gives an empty caption.
std::string SettingsPageCaption(int iPage) {
    switch (iPage) {
        case kPageGeneral:
            return "General settings";
        case kPageRefresh:
            return "General settings::Refresh";
        case kPagePropertyTypes:
            return "General settings::Property Types";
        case kPageNetwork:
            return "Network";
        case kPageMSTP:
            return "Network::BACnet MSTP ";
        case kPageBACnetIP:
            return "Network::BACnet IP";
        case kPageAutoUpdate:
            return "Auto Update";
        case kPageDebug:
            return "General settings::Debug";
        default:
            return "";
    }
}

// Numbers 5, 0 and any not listed open the General page; for example 4 opens Property Types.
SettingsPage StartSettingsPage(int iStartPage) {
    switch (iStartPage) {
        case 1:
            return kPageDebug;
        case 2:
            return kPageBACnetIP;
        case 3:
            return kPageAutoUpdate;
        case 4:
            return kPagePropertyTypes;
        case 6:
            return kPageRefresh;
        case 7:
            return kPageNetwork;
        case 8:
            return kPageMSTP;
        default:
            return kPageGeneral;
    }
}

// Units change on the way in: RefreshDeviceTreeTime ms to s (30000 gives 30), MinFreeSpace bytes
// to MB with truncation (1,500,000 gives 1), AutoUpdateTime ms to minutes (600000 gives 10).
// Booleans become 0/1, and the show-help ticks are the inverse of the HideFYIMessage flags.
SettingsValues CopySettingsIn(const COptions& options) {
    SettingsValues v;
    v.general.lCheckForResponseTime = options.lCheckForResponseTime;
    v.general.lRefreshDeviceTreeTime = options.lRefreshDeviceTreeTime / 1000;
    v.general.lMinFreeSpace = options.lMinFreeSpace / kBytesPerMB;
    v.general.lMaxFeedbackMessageSize = options.lMaxFeedbackMessageSize;
    v.general.iDeviceTimeOut = options.iDeviceTimeOut;
    v.general.iObjectIndexMethod = options.bOverRide_ReadObjectsFromIndex ? 1 : 0;
    v.general.iPollDelay = static_cast<uint32_t>(options.iPollDelay);
    v.general.iWritePriority = options.iWritePriorty;

    v.refresh.iAutoRunRefresh = options.GeneralSettingsRefresh_bAutoRunRefresh ? 1 : 0;
    v.refresh.iRefreshDevices = options.GeneralSettingsRefresh_bRefreshDevices ? 1 : 0;
    v.refresh.iRefreshElements = options.GeneralSettingsRefresh_bRefreshElements ? 1 : 0;
    v.refresh.iShowHelpBox = options.HideFYIMessage[kRefreshHelpMessage] ? 0 : 1;

    v.propertyTypes.iWarn = options.HideFYIMessage[kPropertyTypeWarnMessage] ? 0 : 1;
    v.propertyTypes.iOneByOne = options.bOverRide_ReadPropertiesFromList ? 1 : 0;
    std::copy(std::begin(options.EnabledPropertyTypes), std::end(options.EnabledPropertyTypes),
              v.propertyTypes.bEnabled);

    v.network.csDeviceName = options.csSelectedDeviceName;
    char csAddress[16];
    snprintf(csAddress, sizeof csAddress, "%u.%u.%u.%u", options.cOwnIPAddress[0],
             options.cOwnIPAddress[1], options.cOwnIPAddress[2], options.cOwnIPAddress[3]);
    v.network.csOwnAddress = csAddress;
    v.network.bShowOnStart = options.bShowModeDlgOnStart;
    v.network.iMSTP = options.bEnabledBACnetMSTP ? 1 : 0;
    v.network.iEthernet = options.bEnabledBACnetEth ? 1 : 0;
    v.network.iIP = options.bEnabledBACnetIP ? 1 : 0;

    v.mstp.iPort = options.MSTP_comm_port;
    v.mstp.iBaud = options.MSTP_baud;
    v.mstp.cStation = options.MSTP_mac_address;

    v.bacnetIP.iPort = static_cast<uint32_t>(options.bacnet_port);

    v.autoUpdate.iAutoUpdate = options.bAutoUpdate ? 1 : 0;
    v.autoUpdate.lMinutes = options.lAutoUpdateTime / 1000 / 60;

    v.debug.iDebug = options.Debug ? 1 : 0;
    v.debug.iPacketDebug = options.PacketDebug ? 1 : 0;
    return v;
}

// A stored time below the floor arms the timer at 60000 ms; 0 gives 60000, 120000 stays 120000.
int32_t UpdateTimerPeriod(int32_t lAutoUpdateTime) {
    return std::max(lAutoUpdateTime, kUpdateTimerFloorMs);
}

void ApplySettings(const SettingsValues& v, COptions& options, ISettingsHost& host) {
    // Taken before any field is overwritten so the change test further down compares old with new.
    const std::string csOldDevice = options.csSelectedDeviceName;
    const int32_t iOldPort = options.bacnet_port;

    options.Debug = v.debug.iDebug != 0;
    options.PacketDebug = v.debug.iPacketDebug != 0;
    // The log setting changes before any opener runs, so the openers' logging follows the new
    // setting.
    host.SetDebugLogEnabled(options.Debug);
    options.bShowModeDlgOnStart = v.network.bShowOnStart;
    options.bEnabledBACnetMSTP = v.network.iMSTP != 0;
    options.MSTP_comm_port = v.mstp.iPort;
    options.MSTP_baud = v.mstp.iBaud;
    options.MSTP_mac_address = v.mstp.cStation;
    // MSTPLinkValuesOf reads the MSTP fields just set, so they must come before this call.
    host.OpenMSTP(MSTPLinkValuesOf(options));
    options.csSelectedDeviceName = v.network.csDeviceName;
    options.bEnabledBACnetEth = v.network.iEthernet != 0;
    // With both Ethernet-based links on, each opener keeps an open adapter for
    // the other link: close it so that a new adapter or port is taken.
    if (options.csSelectedDeviceName != csOldDevice ||
        static_cast<int32_t>(v.bacnetIP.iPort) != iOldPort) {
        host.CloseEthernetLinks();
    }
    host.OpenBACnetEthernet(EthernetLinkValuesOf(options));
    options.bacnet_port = static_cast<int32_t>(v.bacnetIP.iPort);
    StoreOwnAddress(v.network.csOwnAddress, options.cOwnIPAddress);
    options.bEnabledBACnetIP = v.network.iIP != 0;
    host.OpenBACnetIP(IPLinkValuesOf(options));

    options.bAutoUpdate = v.autoUpdate.iAutoUpdate != 0;
    // Minutes times 60000 is computed in 64 bits and clamped into int32: 35791 minutes gives
    // 2,147,460,000, which fits; a larger count would clamp to INT32_MAX.
    options.lAutoUpdateTime = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{v.autoUpdate.lMinutes} * kMsPerMinute, INT32_MIN, INT32_MAX));
    // No timer call is made when the update check is off.
    if (options.bAutoUpdate) {
        host.SetUpdateTimer(UpdateTimerPeriod(options.lAutoUpdateTime));
    }

    options.lCheckForResponseTime = v.general.lCheckForResponseTime;
    // Back to the stored units: seconds times 1000 to ms, MB times 2^20 to bytes.
    options.lRefreshDeviceTreeTime = v.general.lRefreshDeviceTreeTime * 1000;
    options.lMinFreeSpace = v.general.lMinFreeSpace * kBytesPerMB;
    options.lMaxFeedbackMessageSize = v.general.lMaxFeedbackMessageSize;
    options.iDeviceTimeOut = v.general.iDeviceTimeOut;
    options.bOverRide_ReadObjectsFromIndex = v.general.iObjectIndexMethod != 0;
    options.iPollDelay = static_cast<int32_t>(v.general.iPollDelay);
    options.iWritePriorty = v.general.iWritePriority;

    options.GeneralSettingsRefresh_bAutoRunRefresh = v.refresh.iAutoRunRefresh != 0;
    options.GeneralSettingsRefresh_bRefreshDevices = v.refresh.iRefreshDevices != 0;
    options.GeneralSettingsRefresh_bRefreshElements = v.refresh.iRefreshElements != 0;
    // A cleared help tick hides the message; a tick shows it.
    options.HideFYIMessage[kRefreshHelpMessage] = v.refresh.iShowHelpBox == 0;

    // The property-type ticks and warn flag are not written here: the page stores them itself
    // through StorePropertyTypes and StorePropertyTypeWarn.
    options.bOverRide_ReadPropertiesFromList = v.propertyTypes.iOneByOne != 0;

    // Saved only after every field is set; the open flag is cleared before the host refreshes its
    // notes.
    options.Save();
    options.bSettingsSheetOpen = false;
    host.UpdateGlobalFYINotes();
}

// The form is checked first (not a single number, or a sign of minus when bUnsigned), choosing the
// message by bUnsigned; then length and range, with %1 and %2 replaced by the bounds. For example
// "70000" against 1..65535 gives the range text with "1" and "65535". iValue is written only on
// success.
bool ReadSettingsInteger(const std::string& csText, bool bUnsigned, int64_t iMin, int64_t iMax,
                         int64_t& iValue, std::string& csError) {
    const TypedInteger typed = ScanTypedInteger(csText);
    if (!typed.bWhole || (bUnsigned && typed.bNegative)) {
        csError = LoadResString(bUnsigned ? 61719 : 61712);
        return false;
    }
    if (typed.bTooLong || typed.iValue < iMin || typed.iValue > iMax) {
        csError = LoadResString(61714);
        csError = ReplaceAll(csError, "%1", SettingsNumberText(iMin));
        csError = ReplaceAll(csError, "%2", SettingsNumberText(iMax));
        return false;
    }
    iValue = typed.iValue;
    return true;
}

// PRId64 gives the right conversion for int64_t; 24 bytes hold INT64_MIN's 20 characters plus the
// terminator.
std::string SettingsNumberText(int64_t iValue) {
    char csText[24];
    snprintf(csText, sizeof csText, "%" PRId64, iValue);
    return csText;
}

// Built once on the first call, the lambda filling row k with ListedPropertyID(k); later calls
// return the same vector.
const std::vector<int>& PropertyTypeRowIDs() {
    static const std::vector<int> ids = [] {
        std::vector<int> list;
        for (size_t k = 0; k < kListedPropertyCount; k++) {
            list.push_back(ListedPropertyID(k));
        }
        return list;
    }();
    return ids;
}

const int kDefaultPropertyTypes[5] = {85, 77, 103, 81, 117};

// Each row's ID text ("%03d", so "085" gives 85) is parsed with atoi; rows outside
// 0..kPropertyTypeCount-1 are skipped. Every valid row's tick is stored, including ticks after the
// warning.
void StorePropertyTypeTicks(const std::vector<PropertyTypeRow>& rows, COptions& options,
                            ISettingsHost& host) {
    int iCount = 0;
    bool bWarned = false;
    for (const PropertyTypeRow& row : rows) {
        int iID = atoi(row.csID.c_str());
        if (iID < 0 || iID >= kPropertyTypeCount) {
            continue;
        }
        options.EnabledPropertyTypes[iID] = row.bTicked;
        // Only ticked rows are counted, and only while the warning has not been shown and message
        // 328 is not hidden.
        if (!row.bTicked || bWarned || options.HideFYIMessage[kPropertyTypeWarnMessage]) {
            continue;
        }
        // The 51st counted tick raises the box; bWarned stops it from appearing again in this
        // call.
        if (++iCount > kPropertyTypeWarnLimit) {
            bWarned = true;
            FYIBoxRequest request;
            request.iRID = kPropertyTypeWarnMessage;
            request.sMessage = LoadResString(kPropertyTypeWarnText);
            request.bShowRight = true;
            request.sRight = LoadResString(275);
            request.bShowOK = true;
            request.iCancelResult = 0;
            // A positive answer (the right button) opens the help page for message 328; OK, Esc
            // and the close box answer 0.
            if (host.ShowFYIBox(request) > 0) {
                CKelvaneCom::OpenHelp(ProductName(), ProductVersion(), kPropertyTypeWarnMessage);
            }
        }
    }
    // Saved even when no row is valid.
    options.Save();
}

void StorePropertyTypes(const std::vector<PropertyTypeRow>& rows, PropertyTypesValues& values,
                        COptions& options, ISettingsHost& host) {
    StorePropertyTypeTicks(rows, options, host);
    // The values take the stored array and re-read the warn flag, which the 328 box may have
    // changed.
    std::copy(std::begin(options.EnabledPropertyTypes), std::end(options.EnabledPropertyTypes),
              values.bEnabled);
    values.iWarn = options.HideFYIMessage[kPropertyTypeWarnMessage] ? 0 : 1;
}

void StorePropertyTypeWarn(const PropertyTypesValues& values, COptions& options) {
    options.HideFYIMessage[kPropertyTypeWarnMessage] = values.iWarn == 0;
}

void SetAdapterLister(AdapterLister lister) {
    // An empty function makes ListAdapters fall back to the library's lister.
    Lister() = std::move(lister);
}

bool ListAdapters(std::vector<CaptureAdapterInfo>& adapters, std::string& csError) {
    if (Lister()) {
        return Lister()(adapters, csError);
    }
    return ListCaptureAdapters(adapters, csError);
}

std::string AdapterRowName(const CaptureAdapterInfo& adapter) {
    // Linux interfaces come without a description: their name stands for it.
    if (adapter.csDescription.empty()) {
        return StripRpcapPrefix(adapter.csName);
    }
    // Every occurrence of the prefix is removed: "Network adapter X" gives "X".
    return ReplaceAll(adapter.csDescription, "Network adapter ", "");
}

bool IsCurrentAdapter(const std::string& csDevice, const std::string& csAddress,
                      const NetworkValues& values) {
    // Both the device name and the address must match, case-blind.
    return Lower(csDevice) == Lower(values.csDeviceName) &&
           Lower(csAddress) == Lower(values.csOwnAddress);
}

int AdapterChoiceMessage(const std::string& csName, const std::string& csAddress) {
    // Checked before the address, so a wireless adapter without an IPv4 address still gives 114;
    // the match is a case-blind substring.
    if (Lower(csName).find("wireless") != std::string::npos) {
        return 114;
    }
    if (csAddress == "0.0.0.0") {
        return 115;
    }
    return 0;
}

// A rate not in the table selects the last entry: 57600 gives 6, the 38400 entry.
int BaudSelection(int iBaud) {
    for (int i = 0; i < kBaudCount; ++i) {
        if (kBaudRates[i] == iBaud) {
            return i;
        }
    }
    return kBaudCount - 1;
}

int BaudOfSelection(int iEntry) {
    // A negative entry, as with no selection, or one past the table gives 38400.
    return iEntry >= 0 && iEntry < kBaudCount ? kBaudRates[iEntry] : 38400;
}

// Opened non-blocking so open does not wait on the line, and with O_NOCTTY so the port does not
// become the controlling terminal. The port counts as free only when a non-blocking exclusive
// flock succeeds and tcgetattr reads it as a terminal; close releases the lock. A port without a
// device name is never free.
bool ProbeComPort(int iPort) {
    std::string csDevice = ComPortDevice(iPort);
    if (csDevice.empty()) {
        return false;
    }
    int fd = open(csDevice.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    termios settings{};
    bool bFree = flock(fd, LOCK_EX | LOCK_NB) == 0 && tcgetattr(fd, &settings) == 0;
    close(fd);
    return bFree;
}

// Trace with configured port 3 and ports 1 and 3 free: i=1 adds "COM1"; i=3 adds "COM3", sets
// iSelection to 1, then adds "COM3" again. The result is COM1, COM3, COM3 with selection 1. A
// configured port outside 0..9 leaves iSelection at -1.
std::vector<std::string> BuildPortList(int iConfiguredPort, const PortProbe& probe,
                                       int& iSelection) {
    std::vector<std::string> entries;
    iSelection = -1;
    for (int i = 0; i <= 9; ++i) {
        if (i == iConfiguredPort) {
            iSelection = static_cast<int>(entries.size());
            entries.push_back(ComPortName(i));
        }
        // The configured port again when it is free: either entry selects it.
        if (probe(i)) {
            entries.push_back(ComPortName(i));
        }
    }
    return entries;
}

int PortOfEntry(const std::string& csEntry) {
    // Only the fourth character is read: "COM7" gives 7; a text shorter than four characters or
    // without a digit there gives -1.
    if (csEntry.size() < 4 || !std::isdigit(static_cast<unsigned char>(csEntry[3]))) {
        return -1;
    }
    return csEntry[3] - '0';
}

// The whole text must be 2 to 99 characters, blanks included; leading blanks are skipped and at
// most two hex digits are read, the rest ignored. " 1A" gives 26, "7f" gives 127, "12345" gives
// 0x12, "G1" fails. On failure cStation is left unchanged.
bool ReadStationText(const std::string& csText, uint8_t& cStation) {
    if (csText.size() < 2 || csText.size() > 99) {
        return false;
    }
    size_t i = 0;
    while (i < csText.size() && std::isspace(static_cast<unsigned char>(csText[i]))) {
        ++i;
    }
    unsigned iValue = 0;
    int iDigits = 0;
    for (; i < csText.size() && iDigits < 2 && std::isxdigit(static_cast<unsigned char>(csText[i]));
         ++i, ++iDigits) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(csText[i])));
        iValue = iValue * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'A' + 10);
    }
    if (iDigits == 0) {
        return false;
    }
    cStation = static_cast<uint8_t>(iValue);
    return true;
}

std::string StationText(uint8_t cStation) {
    char csText[4];
    // Always two upper-case digits, padded with zero: 10 gives "0A"; four bytes hold them and the
    // terminator.
    snprintf(csText, sizeof csText, "%02X", cStation);
    return csText;
}

bool CheckStationText(const std::string& csText, std::string& csError) {
    uint8_t cStation = 0;
    // Only a text that reads as a station is checked, so unreadable text such as "zz" passes here;
    // "80" reads as 128 and is refused.
    if (ReadStationText(csText, cStation) && cStation > kMaxMSTPStation) {
        csError = LoadResString(kStationRangeMessage);
        return false;
    }
    return true;
}
