// The settings sheet without its windows: the values each page carries, copying
// them in from the options and back with their unit conversions, the order in
// which confirming the sheet applies them, and the pages' own logic (number
// exchange, property-type ticks, adapter rows, serial ports).
#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "bacnet/engine_window.h"  // FYIBoxRequest
#include "core/options.h"
#include "links/capture_adapter.h"
#include "links/link_values.h"

// What applying the sheet reaches in the main window. The main window
// implements it; tests record the calls. User-interface thread only.
class ISettingsHost {
public:
    virtual ~ISettingsHost() = default;
    // The link openers, with the values just set; a failed opener records in
    // the options what it could not open.
    virtual void OpenMSTP(const MSTPLinkValues& values) = 0;
    virtual void OpenBACnetEthernet(const EthernetLinkValues& values) = 0;
    virtual void OpenBACnetIP(const IPLinkValues& values) = 0;
    // Closes the capture adapter and the UDP socket, forgetting the socket's port.
    virtual void CloseEthernetLinks() = 0;
    // Re-arms timer 4, the update check.
    virtual void SetUpdateTimer(int32_t lPeriodMs) = 0;
    virtual void SetDebugLogEnabled(bool bEnabled) = 0;
    virtual void UpdateGlobalFYINotes() = 0;
    // The FYI box: -1 left, 0 OK, +1 right; Esc or the close box answer 0.
    virtual int ShowFYIBox(const FYIBoxRequest& request) = 0;
};

// The pages in the order they are added to the sheet.
enum SettingsPage {
    kPageGeneral,
    kPageRefresh,
    kPagePropertyTypes,
    kPageNetwork,
    kPageMSTP,
    kPageBACnetIP,
    kPageAutoUpdate,
    kPageDebug,
    kSettingsPageCount
};
// "Parent::Child" captions, in the order of the enum.
std::string SettingsPageCaption(int iPage);
// The page a start-page number opens (OpenSettings' argument).
SettingsPage StartSettingsPage(int iStartPage);

// Bounds of the typed numbers.
constexpr int64_t kPollDelayMax = 2000;
constexpr int64_t kAutoUpdateMinutesMin = 1;
constexpr int64_t kAutoUpdateMinutesMax = 35791;  // x 60,000 still fits 32 bits
constexpr int32_t kUpdateTimerFloorMs = 60000;
constexpr int64_t kBACnetPortMin = 1;
constexpr int64_t kBACnetPortMax = 65535;
constexpr int kMaxMSTPStation = 0x7F;

struct GeneralSettingsValues {
    int32_t lCheckForResponseTime = 0;   // ms
    int32_t lRefreshDeviceTreeTime = 0;  // s
    int32_t lMinFreeSpace = 0;           // MB
    int32_t lMaxFeedbackMessageSize = 0;
    int32_t iDeviceTimeOut = 0;  // s
    int iObjectIndexMethod = 0;
    uint32_t iPollDelay = 0;  // ms
    int iWritePriority = 0;
};
struct RefreshValues {
    int iAutoRunRefresh = 0;
    int iRefreshDevices = 0;
    int iRefreshElements = 0;
    int iShowHelpBox = 0;
};
struct PropertyTypesValues {
    int iWarn = 1;  // message 328 shown
    int iOneByOne = 0;
    bool bEnabled[kPropertyTypeCount] = {};  // EnabledPropertyTypes
};
struct NetworkValues {
    std::string csDeviceName;
    std::string csOwnAddress;
    bool bShowOnStart = false;
    int iMSTP = 0;
    int iEthernet = 0;
    int iIP = 0;
};
struct MSTPValues {
    int32_t iPort = 0;
    int32_t iBaud = 0;
    uint8_t cStation = 0;
    std::string csAddressText;
};
struct BACnetIPValues {
    uint32_t iPort = 0;
};
struct AutoUpdateValues {
    int iAutoUpdate = 0;
    int32_t lMinutes = 0;
};
struct DebugValues {
    int iDebug = 0;
    int iPacketDebug = 0;
};

struct SettingsValues {
    GeneralSettingsValues general;
    RefreshValues refresh;
    PropertyTypesValues propertyTypes;
    NetworkValues network;
    MSTPValues mstp;
    BACnetIPValues bacnetIP;
    AutoUpdateValues autoUpdate;
    DebugValues debug;
};

SettingsValues CopySettingsIn(const COptions& options);
// Copies every value back in the fixed order, calling the openers between, re-arms
// timer 4 when the update check is on, saves, clears bSettingsSheetOpen and
// refreshes the root notes. A changed adapter or BACnet/IP port closes the
// Ethernet-based links first, so that the openers take the new ones.
void ApplySettings(const SettingsValues& values, COptions& options, ISettingsHost& host);
// The period timer 4 is armed with for a stored AutoUpdateTime.
int32_t UpdateTimerPeriod(int32_t lAutoUpdateTime);

// A typed number as the pages exchange it: surrounding blanks allowed, then an
// optional sign and decimal digits. On refusal csError holds the message text.
bool ReadSettingsInteger(const std::string& csText, bool bUnsigned, int64_t iMin, int64_t iMax,
                         int64_t& iValue, std::string& csError);
// "%d" in the C locale.
std::string SettingsNumberText(int64_t iValue);

// Property Types page: the identifiers in row order.
const std::vector<int>& PropertyTypeRowIDs();
constexpr int kPropertyTypeWarnLimit = 50;
constexpr int kPropertyTypeWarnMessage = 328;
constexpr int kPropertyTypeWarnText = 329;
extern const int kDefaultPropertyTypes[5];
struct PropertyTypeRow {
    std::string csID;  // "%03d"
    bool bTicked = false;
};
// Stores the rows' ticks into EnabledPropertyTypes, shows the 328 warning once
// when more than 50 are ticked (Help opens its help page), and saves.
void StorePropertyTypeTicks(const std::vector<PropertyTypeRow>& rows, COptions& options,
                            ISettingsHost& host);
// The Property Types page's store, at once and kept on Cancel: the rows' ticks
// as StorePropertyTypeTicks does, then the values take the stored ticks and the
// warn flag as the 328 box left it.
void StorePropertyTypes(const std::vector<PropertyTypeRow>& rows, PropertyTypesValues& values,
                        COptions& options, ISettingsHost& host);
// The page's warn tick into the options' flag of message 328 (saved with the next store).
void StorePropertyTypeWarn(const PropertyTypesValues& values, COptions& options);

// Network page. The lister is replaceable for tests (null restores the library's).
using AdapterLister = std::function<bool(std::vector<CaptureAdapterInfo>&, std::string&)>;
void SetAdapterLister(AdapterLister lister);
bool ListAdapters(std::vector<CaptureAdapterInfo>& adapters, std::string& csError);
// Column 2: the description without "Network adapter ", or the interface's
// name (eth0) when it has none.
std::string AdapterRowName(const CaptureAdapterInfo& adapter);
// True when the row (device name, address) is already the page's choice.
bool IsCurrentAdapter(const std::string& csDevice, const std::string& csAddress,
                      const NetworkValues& values);
// The message a newly chosen row raises: 114 (wireless), 115 (no IPv4 address) or 0.
int AdapterChoiceMessage(const std::string& csName, const std::string& csAddress);

// BACnet MSTP page.
constexpr int kBaudRates[] = {300, 1200, 2400, 4800, 9600, 19200, 38400};
constexpr int kBaudCount = static_cast<int>(std::size(kBaudRates));
int BaudSelection(int iBaud);     // entry of the rate; "38400" when not listed
int BaudOfSelection(int iEntry);  // 38400 without a selection
// True when the port's device opens exclusively and its line settings can be
// read; changes no setting of the line.
bool ProbeComPort(int iPort);
using PortProbe = std::function<bool(int)>;
// The names "COM0".."COM9": the configured port always, and each port that
// probes free, so a free configured port is listed twice; iSelection is the
// configured port's first entry or -1.
std::vector<std::string> BuildPortList(int iConfiguredPort, const PortProbe& probe,
                                       int& iSelection);
// The port number of an entry text ("COM7" gives 7), -1 when it has none.
int PortOfEntry(const std::string& csEntry);
// Reads the address text as up to two hex digits; false (station kept) when it
// is shorter than 2 or longer than 99 characters or does not begin with one.
bool ReadStationText(const std::string& csText, uint8_t& cStation);
// "%02X".
std::string StationText(uint8_t cStation);
constexpr int kStationRangeMessage = 61730;
// Refuses an address text that reads as a station above 0x7F (the node takes
// none); csError holds the message text.
bool CheckStationText(const std::string& csText, std::string& csError);
