// The single options object and its settings file settings.ini.
// Fields are read and written directly, on the user-interface thread only.
// A default-constructed COptions is a fresh installation: its member
// initialisers are the defaults a load falls back on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CIniDocument;

constexpr int kPropertyTypeCount = 170;
constexpr int kFYIMessageCount = 1000;

class COptions {
public:
    // The options of a fresh installation: the member initialisers.
    static const COptions& Defaults();

    // Numbers outside the ranges the settings pages accept are logged and
    // replaced by their defaults. Why a file was not read is kept (LoadFailure).
    bool Load();
    // A file that was there but could not be read is first kept as
    // settings.ini.bak (once); a failed save is logged.
    bool Save();
    void Dump();
    // Load and the file Save writes, on texts in memory (no file is touched).
    bool LoadText(std::string_view text);
    std::string SettingsText() const;

    // Why the last Load did not read settings.ini ("" when it did or when there
    // was none), and the 1-based line that stopped it (0 when no line did).
    const std::string& LoadFailure() const { return m_sLoadFailure; }
    int LoadFailureLine() const { return m_iLoadFailureLine; }

    // Whether a switched-on link can carry requests: MS/TP while connected,
    // BACnet/IP or Ethernet while the capture adapter is open.
    bool AnyLinkUsable(bool bMSTPConnected, bool bCaptureOpen) const {
        return (bMSTPConnected && bEnabledBACnetMSTP) ||
               (bCaptureOpen && (bEnabledBACnetIP || bEnabledBACnetEth));
    }

    bool Debug = true;
    bool PacketDebug = false;
    int32_t bacnet_port = 47808;
    bool bAutoUpdate = true;
    int32_t lAutoUpdateTime = 3600000;
    int32_t lCheckForResponseTime = 300;
    int32_t lRefreshDeviceTreeTime = 60000;
    int32_t lMaxFeedbackMessageSize = 2048;
    int32_t lMinFreeSpace = 10485760;
    bool bShowModeDlgOnStart = true;
    int32_t iDeviceTimeOut = 30;
    uint8_t cAwaitedInvokeID = 0;
    bool bWaitingForResponse = false;
    int32_t lResponseTimeOut = 2000;
    float fResponseElapsed = 0;
    int32_t iSearchTime = 3;
    std::string csSelectedDeviceName = "NULL";
    int32_t iPollDelay = 100;
    bool bEnabledBACnetIP = true;
    bool bEnabledBACnetEth = true;
    bool bEnabledBACnetMSTP = true;
    bool GeneralSettingsRefresh_bAutoRunRefresh = false;
    bool GeneralSettingsRefresh_bRefreshDevices = true;
    bool GeneralSettingsRefresh_bRefreshElements = false;
    bool bReceivePaused = false;
    bool bAskingForUpdate = false;
    uint8_t cOwnMACAddress[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t cOwnIPAddress[4] = {};
    bool HideFYIMessage[kFYIMessageCount] = {};
    bool bSettingsSheetOpen = false;
    bool bOverRide_ReadPropertiesFromList = false;
    bool EnabledPropertyTypes[kPropertyTypeCount] = {};
    bool bOverRide_ReadObjectsFromIndex = false;
    int32_t iWritePriorty = 8;
    int32_t iMonitorList_refresh_interval = 3;
    uint8_t MSTP_mac_address = 0;
    int32_t MSTP_comm_port = 1;
    int32_t MSTP_baud = 38400;
    int32_t MSTP_Tframe_abort = 100;
    int32_t MSTP_Tno_token = 500;
    int32_t MSTP_Treply_timeout = 255;
    int32_t MSTP_Nmax_info_frames = 1;
    int32_t MSTP_Npoll = 50;
    int32_t MSTP_Nmax_master = 127;
    int32_t MSTP_Nretry_token = 1;
    int32_t MSTP_Nmin_octets = 1;
    int32_t MSTP_Tslot = 10;
    int32_t MSTP_Tturnaround = 50;
    int32_t MSTP_Tusage_timeout = 100;
    int32_t MSTP_Tresend_poll_for_master_timeout = 1000;

private:
    // Back to the defaults, with no failure of an earlier load kept.
    void StartLoad();
    void ReadFrom(const CIniDocument& ini);
    void WriteTo(CIniDocument& ini) const;

    std::string m_sLoadFailure;
    int m_iLoadFailureLine = 0;
    bool m_bKeepUnreadFile = false;  // the next save first keeps settings.ini.bak
};

extern COptions g_Options;
