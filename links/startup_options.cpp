#include "links/startup_options.h"

#include "core/logging.h"

void ApplyLoadedOptions(COptions& options) {
    if (!options.Debug) {
        options.PacketDebug = false;
    }
    g_bDebugLogEnabled = options.Debug;
    options.bReceivePaused = false;
    options.bSettingsSheetOpen = false;
    options.bAskingForUpdate = false;
}

void CopyMSTPTimingOptions(const COptions& options, CMSTPStack& node) {
    auto take = [](int32_t value) { return value < 0 ? 0u : static_cast<uint32_t>(value); };
    node.Tframe_abort = take(options.MSTP_Tframe_abort);
    node.Tno_token = take(options.MSTP_Tno_token);
    node.Treply_timeout = take(options.MSTP_Treply_timeout);
    node.Nmax_info_frames = take(options.MSTP_Nmax_info_frames);
    node.Npoll = take(options.MSTP_Npoll);
    node.Nmax_master = take(options.MSTP_Nmax_master);
    node.Nretry_token = take(options.MSTP_Nretry_token);
    node.Nmin_octets = take(options.MSTP_Nmin_octets);
    node.Tusage_timeout = take(options.MSTP_Tusage_timeout);
    node.Tslot = take(options.MSTP_Tslot);
    node.Tturnaround = take(options.MSTP_Tturnaround);
    node.Tresend_poll_for_master_timeout = take(options.MSTP_Tresend_poll_for_master_timeout);
}
