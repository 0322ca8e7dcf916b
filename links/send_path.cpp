// The one road out: choose the links, frame the NPDU for each, pause.
#include <cstdio>
#include <cstring>

#include "bacnet/res_message.h"
#include "core/options.h"
#include "links/capture_adapter.h"
#include "links/link_frames.h"
#include "links/ostrel_engine.h"

namespace {

const uint8_t kBroadcastMAC[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Sends on the links in turn: kFailed at the first that fails, kSent when any
// sent the NPDU, kSkipped when all passed it over.
LinkSend SendOnEach(CDataLink* const* links, size_t iCount, const LinkTarget* pTarget,
                    const uint8_t* pNPDU, int iLength) {
    LinkSend result = LinkSend::kSkipped;
    for (size_t i = 0; i < iCount; i++) {
        switch (links[i]->Send(pTarget, pNPDU, iLength)) {
            case LinkSend::kFailed:
                return LinkSend::kFailed;
            case LinkSend::kSent:
                result = LinkSend::kSent;
                break;
            case LinkSend::kSkipped:
                break;
        }
    }
    return result;
}

}  // namespace

bool COstrelEngine::SendNPDU(const LinkTarget* pTarget, const uint8_t* pNPDU, int iLength) {
    if (pNPDU == nullptr || iLength <= 0 || iLength > 0xFFFF) {
        return false;
    }
    if (m_bClosing) {
        return false;
    }
    CDataLink* carriers[kDataLinkCount] = {};
    size_t iCarriers = 0;
    for (CDataLink* link : m_DataLinks) {
        if (link->Carries(pTarget)) {
            carriers[iCarriers++] = link;
        }
    }
    if (iCarriers == 0) {
        return false;
    }
    const LinkSend result = SendOnEach(carriers, iCarriers, pTarget, pNPDU, iLength);
    if (result == LinkSend::kFailed) {
        return false;
    }
    if (g_Options.iPollDelay > 0) {
        SleepMs(g_Options.iPollDelay);
    }
    return result == LinkSend::kSent;
}

bool COstrelEngine::SendBACnetIP(const LinkTarget* pTarget, const uint8_t* pNPDU, int iLength) {
    int iDatagram = iLength + kBVLCHeaderLength;
    if (iLength > kMaxBVLCNPDU) {
        LogResMessage(272, iDatagram);
        return false;
    }
    memset(m_cFrame, 0, sizeof m_cFrame);
    BuildBVLCDatagram(pTarget == nullptr, pNPDU, iLength, m_cFrame);

    char csDestination[16] = "255.255.255.255";
    if (pTarget != nullptr) {
        snprintf(csDestination, sizeof csDestination, "%d.%d.%d.%d", pTarget->cIPAddress[0],
                 pTarget->cIPAddress[1], pTarget->cIPAddress[2], pTarget->cIPAddress[3]);
    }
    if (m_pUDPSocket->GetRemoteAddress() != csDestination) {
        m_pUDPSocket->Close();
        m_pUDPSocket->SetDevice(StripRpcapPrefix(g_Options.csSelectedDeviceName));
        if (!m_pUDPSocket->Open(csDestination, static_cast<uint16_t>(g_Options.bacnet_port))) {
            LogResMessage(271, iDatagram);
            return false;
        }
    }
    if (!m_pUDPSocket->SendTo(m_cFrame, iDatagram)) {
        LogResMessage(272, iDatagram);
        return false;
    }
    return true;
}

bool COstrelEngine::SendBACnetEthernet(const LinkTarget* pTarget, const uint8_t* pNPDU,
                                       int iLength) {
    if (iLength > kMaxEthNPDU) {
        LogResMessage(273, kEthHeaderLength + iLength, "NPDU too long for one frame");
        return false;
    }
    memset(m_cFrame, 0, sizeof m_cFrame);
    const uint8_t* cDestination = pTarget == nullptr ? kBroadcastMAC : pTarget->cMACAddress;
    int iFrame =
        BuildEthernetFrame(cDestination, m_EthernetLink.OwnAddress(), pNPDU, iLength, m_cFrame);
    if (pcap_sendpacket(m_pCapture, m_cFrame, iFrame) != 0) {
        LogResMessage(273, iFrame, pcap_geterr(m_pCapture));
        return false;
    }
    return true;
}
