// The one road in: the MS/TP receive queue, then every frame waiting on the
// capture adapter, each NPDU handed to ProcessPacket2.
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bacnet/octet_reader.h"
#include "bacnet/res_message.h"
#include "core/options.h"
#include "core/stopwatch.h"
#include "core/trace.h"
#include "links/capture_adapter.h"
#include "links/link_frames.h"
#include "links/mstp_receive_queue.h"
#include "links/ostrel_engine.h"
#include "links/own_addresses.h"

namespace {

// Multicast (224 to 239) and everything above it, the limited broadcast included.
bool IsBroadcastOrMulticast(const uint8_t cIP[4]) {
    return cIP[0] >= 224;
}

// An Ethernet frame whose type field says IPv4.
bool IsIPv4Frame(const uint8_t* pFrame, int iCaptured) {
    COctetReader reader(pFrame, iCaptured);
    uint16_t iEthType = 0;
    return reader.Skip(12) && reader.ReadU16(&iEthType) && iEthType == 0x0800;
}

}  // namespace

void COstrelEngine::mstp_stack_call_back(const uint8_t* pData, uint16_t iLength, uint8_t cStation) {
    TraceEntry("COstrelDlg::mstp_stack_call_back()\n");
    if (pData == nullptr || iLength == 0) {
        LogResMessage(284);
        return;
    }
    g_MSTPReceiveQueue.Push(pData, iLength, cStation);
}

void COstrelEngine::ReceivePoll() {
    ReceivePackets();
}

int COstrelEngine::ReceivePackets() {
    if (g_Options.bReceivePaused || m_bClosing) {
        return 0;
    }
    int iCount = m_MSTPLink.Receives() ? m_MSTPLink.Receive() : 0;
    // Asked after the queue's processing, which can open or close links.
    const bool bIP = m_pCapture.HandsOnIP();
    const bool bEthernet = m_pCapture.HandsOnEthernet();
    if (!m_bClosing && (bIP || bEthernet)) {
        iCount += ReadCapture(bIP, bEthernet);
    }
    return iCount;
}

void COstrelEngine::WaitForInput(int iMilliseconds) {
    if (iMilliseconds <= 0) {
        return;
    }
    pollfd fds[2];
    nfds_t iCount = 0;
    if (m_MSTPLink.Receives()) {
        fds[iCount++] = {g_MSTPReceiveQueue.Descriptor(), POLLIN, 0};
    }
    if (const int fd = m_pCapture.WaitDescriptor(); fd >= 0) {
        fds[iCount++] = {fd, POLLIN, 0};
    }
    if (iCount == 0 || g_Options.bReceivePaused) {
        CBACnetEngine::WaitForInput(iMilliseconds);
        return;
    }
    // An error or hang-up reported at once would make this a spin: wait out
    // the time then.
    const int64_t iStart = SteadyClockNs();
    if (poll(fds, iCount, iMilliseconds) < 0 || std::any_of(fds, fds + iCount, [](const pollfd& p) {
            return (p.revents & ~POLLIN) != 0;
        })) {
        const int iLeft = iMilliseconds - static_cast<int>((SteadyClockNs() - iStart) / 1000000);
        CBACnetEngine::WaitForInput(iLeft);
    }
}

int COstrelEngine::ReadCapture(bool bIP, bool bEthernet) {
    int iCount = 0;
    const uint16_t iPort = static_cast<uint16_t>(g_Options.bacnet_port);
    // The frame is copied before it is processed: processing can show a box, the
    // box dispatches events, and an event can close or re-open the adapter.
    uint8_t cFrame[kCaptureSnapLength];
    std::vector<uint8_t> reassembled;  // local: processing can run a nested poll
    while (!m_bClosing && m_pCapture != nullptr) {
        pcap_pkthdr* pHeader = nullptr;
        const u_char* pData = nullptr;
        if (pcap_next_ex(m_pCapture, &pHeader, &pData) != 1 || pHeader == nullptr ||
            pData == nullptr) {
            break;
        }
        int iCaptured = std::min(static_cast<int>(pHeader->caplen), kCaptureSnapLength);
        int iWire = pHeader->len > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(pHeader->len);
        memcpy(cFrame, pData, static_cast<size_t>(iCaptured));
        const uint8_t* pFrame = cFrame;
        if (bIP && CIPv4Reassembly::IsUDPFragment(cFrame, iCaptured)) {
            // An answer larger than one frame arrives in fragments: the last one
            // completes it, the others wait in the reassembly.
            if (!m_pCapture.Reassembly().Add(cFrame, iCaptured, SteadyClockMs(), reassembled)) {
                continue;
            }
            pFrame = reassembled.data();
            iCaptured = static_cast<int>(reassembled.size());
            iWire = iCaptured;
        }
        if (ProcessCapturedFrame(pFrame, iCaptured, iWire, bIP, bEthernet, iPort)) {
            iCount++;
        } else if (bEthernet && !(bIP && IsIPv4Frame(pFrame, iCaptured))) {
            // Dropped by the Ethernet filter: on to the next frame without yielding.
            continue;
        }
        UIPump().YieldToUI();
    }
    return iCount;
}

bool COstrelEngine::ProcessCapturedFrame(const uint8_t* pFrame, int iCaptured, int iWire, bool bIP,
                                         bool bEthernet, uint16_t iPort) {
    CapturedNPDU npdu = ParseCapturedFrame(pFrame, iCaptured, iWire, bIP, bEthernet, iPort);
    if (npdu.kind == FrameKind::kNone) {
        return false;
    }
    // The capture is promiscuous: the engine takes an answer only when it
    // was sent to this system.
    FrameDestination destination;
    destination.pIP = npdu.pDestIP;
    destination.iPort = npdu.iDestPort;
    destination.pMAC = npdu.pDestMAC;
    // An answer may be sent to any address the adapter holds now.
    destination.bOwnIP = npdu.pDestIP != nullptr && !IsBroadcastOrMulticast(npdu.pDestIP) &&
                         m_pCapture.OwnAddresses().Holds(npdu.pDestIP, SteadyClockMs());
    ProcessAddressedPacket(
        npdu.kind == FrameKind::kBACnetIP ? NetworkType::kIP : NetworkType::kEthernet,
        pFrame + npdu.iOffset, npdu.iLength, npdu.pSourceIP, npdu.pSourceMAC, &destination);
    return true;
}
