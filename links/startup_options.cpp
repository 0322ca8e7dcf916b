/*
 * Two start-up helpers: one normalises the loaded options and the debug flag, and the other copies
 * the MS/TP timings into the node.
 */
#include "links/startup_options.h"

#include "core/logging.h"

void ApplyLoadedOptions(COptions& options) {
    // PacketDebug is forced off before the log flag follows Debug, so packet debugging never stays
    // on without Debug.
    if (!options.Debug) {
        options.PacketDebug = false;
    }
    g_bDebugLogEnabled = options.Debug;
    options.bReceivePaused = false;
    options.bSettingsSheetOpen = false;
    options.bAskingForUpdate = false;
}

void CopyMSTPTimingOptions(const COptions& options, CMSTPStack& node) {
    // The pointer to member picks the field. For example, an MSTP_Tno_token of -1 gives
    // Defaults().MSTP_Tno_token, while 0 stays 0 and is cast to unsigned.
    auto take = [&options](int32_t COptions::*field) {
        const int32_t value = options.*field < 0 ? COptions::Defaults().*field : options.*field;
        return static_cast<uint32_t>(value);
    };
    node.Tframe_abort = take(&COptions::MSTP_Tframe_abort);
    node.Tno_token = take(&COptions::MSTP_Tno_token);
    node.Treply_timeout = take(&COptions::MSTP_Treply_timeout);
    node.Nmax_info_frames = take(&COptions::MSTP_Nmax_info_frames);
    node.Npoll = take(&COptions::MSTP_Npoll);
    node.Nmax_master = take(&COptions::MSTP_Nmax_master);
    node.Nretry_token = take(&COptions::MSTP_Nretry_token);
    node.Nmin_octets = take(&COptions::MSTP_Nmin_octets);
    node.Tusage_timeout = take(&COptions::MSTP_Tusage_timeout);
    node.Tslot = take(&COptions::MSTP_Tslot);
    node.Tturnaround = take(&COptions::MSTP_Tturnaround);
    node.Tresend_poll_for_master_timeout = take(&COptions::MSTP_Tresend_poll_for_master_timeout);
}
