// The option set-ups the tests and benchmarks share.
#pragma once

#include <string>

#include "core/options.h"

// Options as a fresh installation has them, with a short response time-out.
inline void ResetOptionsForEngineTest() {
    g_Options = COptions();
    g_Options.GeneralSettingsRefresh_bRefreshDevices = true;
    g_Options.lResponseTimeOut = 30;
    g_Options.bEnabledBACnetIP = true;
    g_Options.cAwaitedInvokeID = 0xFF;
}

// Fresh options for links on a rig's adapter: every link off until the caller
// switches it on, BACnet port 47808, no pause between sends, the receive poll
// every 10 ms.
inline void ResetOptionsForRigTest(const std::string& csInterface) {
    g_Options = COptions();
    g_Options.bacnet_port = 47808;
    g_Options.iPollDelay = 0;
    g_Options.lCheckForResponseTime = 10;
    g_Options.csSelectedDeviceName = "rpcap://" + csInterface;
}
