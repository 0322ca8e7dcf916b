/*
 * Holds the engine's data links and opens them from the options. The constructor tells the shared
 * capture reader which two links it serves, and Link maps a network type to one of the three
 * links. OnSelectNetworkDevice runs the MS/TP, Ethernet and IP openers in that order. Each opener
 * delegates to its link's Open; on failure it updates g_Options, tells the user and keeps the
 * receive poll only while another link is open. The two lookups fill g_Options with the adapter's
 * own IP and MAC addresses.
 */
#include "links/ostrel_engine.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bacnet/res_message.h"
#include "core/options.h"
#include "core/stopwatch.h"
#include "core/trace.h"
#include "links/capture_adapter.h"

namespace {

constexpr int kFYICannotOpenAdapter = 332;

}  // namespace

COstrelEngine::COstrelEngine() {
    // This runs in the body because members are built first: m_pCapture is declared before the
    // links that take it by reference, so both links exist only now.
    m_pCapture.Serve(m_IPLink, m_EthernetLink);
}

// The capture adapter and the UDP socket close with their owners.
COstrelEngine::~COstrelEngine() = default;

CDataLink& COstrelEngine::Link(NetworkType type) {
    switch (type) {
        case NetworkType::kEthernet:
            return m_EthernetLink;
        case NetworkType::kMSTP:
            return m_MSTPLink;
        // kIP, and any value outside the three cases, falls through to the IP link below.
        case NetworkType::kIP:
            break;
    }
    return m_IPLink;
}

void COstrelEngine::CloseCapture() {
    m_pCapture.Reset();
}

void COstrelEngine::CloseEthernetLinks() {
    CloseCapture();
    // After Forget the socket holds no address or port, so a later SendTo cannot reopen it until
    // an opener calls Open again.
    m_pUDPSocket->Forget();
}

void COstrelEngine::OnSelectNetworkDevice() {
    TraceEntry("COstrelDlg::OnSelectNetworkDevice()\n");
    TreeCommands().OnClearObjectList();
    // Each opener takes the options as the one before left them.
    OpenMSTP();
    // A failed MS/TP open has already cleared bEnabledBACnetMSTP, and a failed Ethernet open
    // clears csSelectedDeviceName before the IP opener reads it.
    OpenBACnetEthernet();
    OpenBACnetIP();
    TreeObserver().UpdateGlobalFYINotes();
}

bool COstrelEngine::OpenBACnetEthernet(const EthernetLinkValues& values) {
    if (m_EthernetLink.Open(values)) {
        return true;
    }
    OnCaptureOpenFailed(values.lReceivePollMs);
    return false;
}

bool COstrelEngine::OpenBACnetIP(const IPLinkValues& values) {
    if (m_IPLink.Open(values)) {
        return true;
    }
    OnCaptureOpenFailed(values.lReceivePollMs);
    return false;
}

void COstrelEngine::OnCaptureOpenFailed(int32_t lReceivePollMs) {
    g_Options.csSelectedDeviceName.clear();
    Boxes().LockingFYIMessageBox(kFYICannotOpenAdapter, true);
    KeepReceivePollForOpenLinks(lReceivePollMs);
}

void COstrelEngine::KeepReceivePollForOpenLinks(int32_t lReceivePollMs) {
    // The poll is re-armed only while the capture reader still holds an adapter or MS/TP is open;
    // with neither, it is not armed here.
    if (m_pCapture != nullptr || m_MSTPLink.IsOpen()) {
        ArmReceivePoll(lReceivePollMs);
    }
}

void COstrelEngine::GetIPAddressOfDevice(const std::string& csDevice) {
    TraceEntry("COstrelDlg::GetIPAddressOfDevice()\n");
    if (csDevice.empty()) {
        return;
    }
    std::vector<CaptureAdapterInfo> adapters;
    std::string csError;
    // An empty name or a failed adapter listing leaves cOwnIPAddress unchanged.
    if (!ListCaptureAdapters(adapters, csError)) {
        return;
    }
    std::string csWanted = StripRpcapPrefix(csDevice);
    for (const CaptureAdapterInfo& adapter : adapters) {
        // Both names lose their rpcap prefix and are compared without regard to case.
        if (strcasecmp(StripRpcapPrefix(adapter.csName).c_str(), csWanted.c_str()) != 0) {
            continue;
        }
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (sscanf(adapter.csIPAddress.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) == 4) {
            g_Options.cOwnIPAddress[0] = static_cast<uint8_t>(a);
            g_Options.cOwnIPAddress[1] = static_cast<uint8_t>(b);
            g_Options.cOwnIPAddress[2] = static_cast<uint8_t>(c);
            g_Options.cOwnIPAddress[3] = static_cast<uint8_t>(d);
        }
        break;
    }
}

void COstrelEngine::GetMACAddressFromDevice(const std::string& csDevice) {
    TraceEntry("COstrelDlg::GetMACAddressFromDevice()\n");
    if (csDevice.empty()) {
        return;
    }
    // The address is filled with 0xFF first, so a failed read leaves FF:FF:FF:FF:FF:FF in place
    // and logs errno.
    memset(g_Options.cOwnMACAddress, 0xFF, sizeof g_Options.cOwnMACAddress);
    uint8_t cMAC[6];
    if (!ReadAdapterMACAddress(csDevice, cMAC)) {
        LogResMessage(212, static_cast<unsigned long>(errno));
        return;
    }
    memcpy(g_Options.cOwnMACAddress, cMAC, sizeof cMAC);
}
