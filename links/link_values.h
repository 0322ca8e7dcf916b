// What each link's opener uses, taken by its caller from wherever the caller
// keeps them (the program from its options, the settings sheet from the values
// it is applying).
#pragma once

#include <cstdint>
#include <string>

#include "core/options.h"

struct MSTPLinkValues {
    bool bEnabled = false;
    int32_t iCommPort = 1;
    int32_t iBaud = 38400;
    uint8_t cStation = 0;
    int32_t lReceivePollMs = 300;  // the period the receive poll is armed with
};

// The two Ethernet-based links share the capture adapter: each opener keeps it
// open while the other link is switched on.
struct EthernetLinkValues {
    bool bEnabled = false;
    bool bIPEnabled = false;
    std::string csDevice;  // the capture adapter; empty: none
    int32_t lReceivePollMs = 300;
};

struct IPLinkValues {
    bool bEnabled = false;
    bool bEthernetEnabled = false;
    std::string csDevice;
    int32_t iPort = 47808;  // the UDP port the socket binds to and sends to
    int32_t lReceivePollMs = 300;
};

inline MSTPLinkValues MSTPLinkValuesOf(const COptions& options) {
    return {options.bEnabledBACnetMSTP, options.MSTP_comm_port, options.MSTP_baud,
            options.MSTP_mac_address, options.lCheckForResponseTime};
}

inline EthernetLinkValues EthernetLinkValuesOf(const COptions& options) {
    return {options.bEnabledBACnetEth, options.bEnabledBACnetIP, options.csSelectedDeviceName,
            options.lCheckForResponseTime};
}

inline IPLinkValues IPLinkValuesOf(const COptions& options) {
    return {options.bEnabledBACnetIP, options.bEnabledBACnetEth, options.csSelectedDeviceName,
            options.bacnet_port, options.lCheckForResponseTime};
}
