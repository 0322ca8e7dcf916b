// The single options object and its settings file settings.ini.
// Fields are read and written directly, on the user-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CIniDocument;

constexpr int kPropertyTypeCount = 170;
constexpr int kFYIMessageCount = 1000;

class COptions {
public:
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

    bool Debug = false;
    bool PacketDebug = false;
    int32_t bacnet_port = 0;
    bool bAutoUpdate = false;
    int32_t lAutoUpdateTime = 0;
    int32_t lCheckForResponseTime = 0;
    int32_t lRefreshDeviceTreeTime = 0;
    int32_t lMaxFeedbackMessageSize = 0;
    int32_t lMinFreeSpace = 0;
    bool bShowModeDlgOnStart = false;
    int32_t iDeviceTimeOut = 0;
    uint8_t cAwaitedInvokeID = 0;
    bool bWaitingForResponse = false;
    int32_t lResponseTimeOut = 0;
    float fResponseElapsed = 0;
    int32_t iSearchTime = 0;
    std::string csSelectedDeviceName;
    int32_t iPollDelay = 0;
    bool bEnabledBACnetIP = false;
    bool bEnabledBACnetEth = false;
    bool bEnabledBACnetMSTP = false;
    bool GeneralSettingsRefresh_bAutoRunRefresh = false;
    bool GeneralSettingsRefresh_bRefreshDevices = false;
    bool GeneralSettingsRefresh_bRefreshElements = false;
    bool bReceivePaused = false;
    bool bAskingForUpdate = false;
    uint8_t cOwnMACAddress[6] = {};
    uint8_t cOwnIPAddress[4] = {};
    bool HideFYIMessage[kFYIMessageCount] = {};
    bool bSettingsSheetOpen = false;
    bool bOverRide_ReadPropertiesFromList = false;
    bool EnabledPropertyTypes[kPropertyTypeCount] = {};
    bool bOverRide_ReadObjectsFromIndex = false;
    int32_t iWritePriorty = 0;
    int32_t iMonitorList_refresh_interval = 0;
    uint8_t MSTP_mac_address = 0;
    int32_t MSTP_comm_port = 0;
    int32_t MSTP_baud = 0;
    int32_t MSTP_Tframe_abort = 0;
    int32_t MSTP_Tno_token = 0;
    int32_t MSTP_Treply_timeout = 0;
    int32_t MSTP_Nmax_info_frames = 0;
    int32_t MSTP_Npoll = 0;
    int32_t MSTP_Nmax_master = 0;
    int32_t MSTP_Nretry_token = 0;
    int32_t MSTP_Nmin_octets = 0;
    int32_t MSTP_Tslot = 0;
    int32_t MSTP_Tturnaround = 0;
    int32_t MSTP_Tusage_timeout = 0;
    int32_t MSTP_Tresend_poll_for_master_timeout = 0;

private:
    void SetDefaults();
    void ReadFrom(const CIniDocument& ini);
    void WriteTo(CIniDocument& ini) const;

    std::string m_sLoadFailure;
    int m_iLoadFailureLine = 0;
    bool m_bKeepUnreadFile = false;  // the next save first keeps settings.ini.bak
};

extern COptions g_Options;
