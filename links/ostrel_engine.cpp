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

COstrelEngine::COstrelEngine() = default;

// The capture adapter and the UDP socket close with their owners.
COstrelEngine::~COstrelEngine() = default;

CDataLink& COstrelEngine::Link(NetworkType type) {
    switch (type) {
        case NetworkType::kEthernet:
            return m_EthernetLink;
        case NetworkType::kMSTP:
            return m_MSTPLink;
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
    if (m_pUDPSocket != nullptr) {
        m_pUDPSocket->Forget();
    }
}

void COstrelEngine::OnSelectNetworkDevice() {
    TraceEntry("COstrelDlg::OnSelectNetworkDevice()\n");
    TreeCommands().OnClearObjectList();
    for (NetworkType type : {NetworkType::kMSTP, NetworkType::kEthernet, NetworkType::kIP}) {
        Link(type).Open();
    }
    TreeObserver().UpdateGlobalFYINotes();
}

void COstrelEngine::OpenBACnetEthernet() {
    OpenCaptureLink(false);
}

void COstrelEngine::OpenBACnetIP() {
    OpenCaptureLink(true);
}

void COstrelEngine::OpenCaptureLink(bool bBACnetIPOpener) {
    if (!g_Options.bEnabledBACnetIP && !g_Options.bEnabledBACnetEth) {
        CloseCapture();
        return;
    }
    if (g_Options.csSelectedDeviceName.empty()) {
        CloseCapture();
        return;
    }
    if (m_pCapture != nullptr) {
        bool bOtherLinkOn =
            bBACnetIPOpener ? g_Options.bEnabledBACnetEth : g_Options.bEnabledBACnetIP;
        if (bOtherLinkOn) {
            return;
        }
        CloseCapture();
    }
    Timers().KillTimer(kReceivePollTimer);
    std::string csError;
    m_pCapture = OpenCaptureAdapter(g_Options.csSelectedDeviceName, csError);
    if (m_pCapture == nullptr) {
        LogResMessage(215, g_Options.csSelectedDeviceName.c_str(), csError.c_str());
        g_Options.csSelectedDeviceName.clear();
        Boxes().LockingFYIMessageBox(kFYICannotOpenAdapter, true);
        KeepReceivePollForOpenLinks();
        return;
    }
    GetIPAddressOfDevice();
    GetMACAddressFromDevice();
    m_OwnAddresses.Read(g_Options.csSelectedDeviceName, SteadyClockMs());
    if (bBACnetIPOpener) {
        m_pUDPSocket->Close();
        m_pUDPSocket->SetDevice(StripRpcapPrefix(g_Options.csSelectedDeviceName));
        if (!m_pUDPSocket->Open("255.255.255.255", static_cast<uint16_t>(g_Options.bacnet_port))) {
            LogResMessage(216, g_Options.bacnet_port);
        }
    }
    Timers().SetTimer(kReceivePollTimer, g_Options.lCheckForResponseTime);
}

void COstrelEngine::KeepReceivePollForOpenLinks() {
    if (m_pCapture != nullptr || m_MSTPLink.IsOpen()) {
        Timers().SetTimer(kReceivePollTimer, g_Options.lCheckForResponseTime);
    }
}

void COstrelEngine::GetIPAddressOfDevice() {
    TraceEntry("COstrelDlg::GetIPAddressOfDevice()\n");
    if (g_Options.csSelectedDeviceName.empty()) {
        return;
    }
    std::vector<CaptureAdapterInfo> adapters;
    std::string csError;
    if (!ListCaptureAdapters(adapters, csError)) {
        return;
    }
    std::string csWanted = StripRpcapPrefix(g_Options.csSelectedDeviceName);
    for (const CaptureAdapterInfo& adapter : adapters) {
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

void COstrelEngine::GetMACAddressFromDevice() {
    TraceEntry("COstrelDlg::GetMACAddressFromDevice()\n");
    if (g_Options.csSelectedDeviceName.empty()) {
        return;
    }
    memset(g_Options.cOwnMACAddress, 0xFF, sizeof g_Options.cOwnMACAddress);
    uint8_t cMAC[6];
    if (!ReadAdapterMACAddress(g_Options.csSelectedDeviceName, cMAC)) {
        LogResMessage(212, static_cast<unsigned long>(errno));
        return;
    }
    memcpy(g_Options.cOwnMACAddress, cMAC, sizeof cMAC);
}
