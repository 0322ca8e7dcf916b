// The option set-ups the tests, benchmarks and fuzz targets share.
#pragma once

#include <string>

#include "core/options.h"

// A fresh installation with everything off that would reach out of the test
// or hold it up. A default COptions opens every link, asks the web for updates
// and shows the settings sheet at start; a test in the machine's own network
// namespace must do none of that. Every test process starts from this (see
// tests/test_main.cpp) and fixtures reset to it.
inline void ResetOptionsAllOff() {
    g_Options = COptions();
    // No link and no adapter: nothing is opened and nothing is sent.
    g_Options.bEnabledBACnetIP = false;
    g_Options.bEnabledBACnetEth = false;
    g_Options.bEnabledBACnetMSTP = false;
    g_Options.csSelectedDeviceName.clear();
    // No update check on the web, no settings sheet at start.
    g_Options.bAutoUpdate = false;
    g_Options.bShowModeDlgOnStart = false;
    // No debug log; no pause after a send, no wait for an answer.
    g_Options.Debug = false;
    g_Options.iPollDelay = 0;
    g_Options.lResponseTimeOut = 0;
}

// All off but the BACnet/IP link (the engine's send is the test's own), with a
// short response time-out.
inline void ResetOptionsForEngineTest() {
    ResetOptionsAllOff();
    g_Options.GeneralSettingsRefresh_bRefreshDevices = true;
    g_Options.lResponseTimeOut = 30;
    g_Options.bEnabledBACnetIP = true;
    g_Options.cAwaitedInvokeID = 0xFF;
}

// Options for links on a rig's adapter: every link off until the caller
// switches it on, BACnet port 47808, no pause between sends, the receive poll
// every 10 ms.
inline void ResetOptionsForRigTest(const std::string& csInterface) {
    ResetOptionsAllOff();
    g_Options.bacnet_port = 47808;
    g_Options.iPollDelay = 0;
    g_Options.lCheckForResponseTime = 10;
    g_Options.csSelectedDeviceName = "rpcap://" + csInterface;
}
