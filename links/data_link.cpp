/*
 * Implements the data links' opening, sending and receiving, together with the capture reader
 * shared by BACnet/IP and BACnet Ethernet. Both Ethernet-based openers go through OpenCapture,
 * which decides whether the shared adapter is closed, kept or opened anew; only a new opening goes
 * on to arm the receive poll. Sends build a frame in the link's own buffer and hand it to the UDP
 * socket, the capture adapter or the MS/TP node. The engine's receive poll is stopped before any
 * adapter or node is replaced and armed again once it is running.
 */
#include "links/data_link.h"

#include <cstdio>
#include <cstring>

#include "bacnet/res_message.h"
#include "core/options.h"
#include "core/stopwatch.h"
#include "links/link_frames.h"
#include "links/mstp_receive_queue.h"
#include "links/mstp_stack.h"
#include "links/ostrel_engine.h"

namespace {

const uint8_t kBroadcastMAC[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

}  // namespace

bool CDataLink::Carries(const LinkTarget* pTarget) const {
    if (!IsOpen()) {
        return false;
    }
    // A broadcast (null target) goes on every open link that is switched on; a directed send goes
    // on the open link whose type matches the target's, whether or not that link is switched on.
    return pTarget == nullptr ? IsEnabled() : pTarget->iNetworkType == Type();
}

bool CCaptureReader::Open(const std::string& csDevice, std::string& csError) {
    // Moving the new handle in closes whatever adapter was held before, so a failed open leaves
    // nothing held.
    m_Handle = OpenCaptureAdapter(csDevice, csError);
    if (m_Handle == nullptr) {
        return false;
    }
    m_OwnAddresses.Read(csDevice, SteadyClockMs());
    return true;
}

bool CCaptureReader::HandsOnIP() const {
    return m_pIP != nullptr && m_pIP->Receives();
}

bool CCaptureReader::HandsOnEthernet() const {
    return m_pEthernet != nullptr && m_pEthernet->Receives();
}

int CCaptureReader::WaitDescriptor() const {
    if (m_Handle == nullptr || !(HandsOnIP() || HandsOnEthernet())) {
        return -1;
    }
    return pcap_get_selectable_fd(m_Handle);
}

CaptureOpen CCaptureLink::OpenCapture(bool bEnabled, bool bOtherEnabled,
                                      const std::string& csDevice) {
    // Both links off, or no adapter named: the adapter is closed and the opener has nothing more
    // to do.
    if ((!bEnabled && !bOtherEnabled) || csDevice.empty()) {
        m_Capture.Reset();
        return CaptureOpen::kLeft;
    }
    if (m_Capture != nullptr) {
        // When the other link is on, the adapter is already serving it, so it is kept as it is and
        // not reopened; when the other link is off, it is closed and opened again below.
        if (bOtherEnabled) {
            return CaptureOpen::kLeft;
        }
        m_Capture.Reset();
    }
    // The poll must not read the handle while it is being replaced.
    m_Engine.StopReceivePoll();
    std::string csError;
    if (!m_Capture.Open(csDevice, csError)) {
        LogResMessage(215, csDevice.c_str(), csError.c_str());
        return CaptureOpen::kFailed;
    }
    // The engine takes this system's IP and MAC addresses from the adapter just opened.
    m_Engine.GetIPAddressOfDevice(csDevice);
    m_Engine.GetMACAddressFromDevice(csDevice);
    return CaptureOpen::kOpened;
}

bool CBACnetIPLink::IsEnabled() const {
    return g_Options.bEnabledBACnetIP;
}

bool CBACnetIPLink::Open(const IPLinkValues& values) {
    const CaptureOpen result =
        OpenCapture(values.bEnabled, values.bEthernetEnabled, values.csDevice);
    if (result != CaptureOpen::kOpened) {
        // Kept or closed counts as success; only a failed open returns false.
        return result != CaptureOpen::kFailed;
    }
    m_Socket.Close();
    m_Socket.SetDevice(StripRpcapPrefix(values.csDevice));
    // A socket that will not open is logged, but the link still counts as open, because receiving
    // goes through the capture adapter.
    if (!m_Socket.Open("255.255.255.255", static_cast<uint16_t>(values.iPort))) {
        LogResMessage(216, values.iPort);
    }
    m_Engine.ArmReceivePoll(values.lReceivePollMs);
    return true;
}

LinkSend CBACnetIPLink::Send(const LinkTarget* pTarget, const uint8_t* pNPDU, int iLength) {
    // The datagram length includes the BVLC header, so an NPDU of 100 octets is logged and sent as
    // 100 + kBVLCHeaderLength.
    int iDatagram = iLength + kBVLCHeaderLength;
    if (iLength > kMaxBVLCNPDU) {
        LogResMessage(272, iDatagram);
        return LinkSend::kFailed;
    }
    memset(m_cFrame, 0, sizeof m_cFrame);
    // The BVLC header marks a broadcast when there is no target.
    BuildBVLCDatagram(pTarget == nullptr, pNPDU, iLength, m_cFrame);

    char csDestination[16] = "255.255.255.255";
    if (pTarget != nullptr) {
        snprintf(csDestination, sizeof csDestination, "%d.%d.%d.%d", pTarget->cIPAddress[0],
                 pTarget->cIPAddress[1], pTarget->cIPAddress[2], pTarget->cIPAddress[3]);
    }
    // The socket follows the adapter and port in the options, which may have
    // changed since the link opened.
    if (m_Socket.GetRemoteAddress() != csDestination) {
        m_Socket.Close();
        m_Socket.SetDevice(StripRpcapPrefix(g_Options.csSelectedDeviceName));
        if (!m_Socket.Open(csDestination, static_cast<uint16_t>(g_Options.bacnet_port))) {
            LogResMessage(271, iDatagram);
            return LinkSend::kFailed;
        }
    }
    if (!m_Socket.SendTo(m_cFrame, iDatagram)) {
        LogResMessage(272, iDatagram);
        return LinkSend::kFailed;
    }
    return LinkSend::kSent;
}

const uint8_t* CBACnetIPLink::OwnAddress() const {
    return g_Options.cOwnIPAddress;
}

bool CBACnetEthernetLink::IsEnabled() const {
    return g_Options.bEnabledBACnetEth;
}

bool CBACnetEthernetLink::Open(const EthernetLinkValues& values) {
    const CaptureOpen result = OpenCapture(values.bEnabled, values.bIPEnabled, values.csDevice);
    if (result == CaptureOpen::kOpened) {
        m_Engine.ArmReceivePoll(values.lReceivePollMs);
    }
    return result != CaptureOpen::kFailed;
}

LinkSend CBACnetEthernetLink::Send(const LinkTarget* pTarget, const uint8_t* pNPDU, int iLength) {
    if (iLength > kMaxEthNPDU) {
        LogResMessage(273, kEthHeaderLength + iLength, "NPDU too long for one frame");
        return LinkSend::kFailed;
    }
    memset(m_cFrame, 0, sizeof m_cFrame);
    // A broadcast goes to ff:ff:ff:ff:ff:ff, and the source address is the MAC address held in the
    // options.
    const uint8_t* cDestination = pTarget == nullptr ? kBroadcastMAC : pTarget->cMACAddress;
    int iFrame = BuildEthernetFrame(cDestination, OwnAddress(), pNPDU, iLength, m_cFrame);
    if (pcap_sendpacket(m_Capture, m_cFrame, iFrame) != 0) {
        LogResMessage(273, iFrame, pcap_geterr(m_Capture));
        return LinkSend::kFailed;
    }
    return LinkSend::kSent;
}

const uint8_t* CBACnetEthernetLink::OwnAddress() const {
    return g_Options.cOwnMACAddress;
}

bool CMSTPLink::IsEnabled() const {
    return g_Options.bEnabledBACnetMSTP;
}

bool CMSTPLink::Open(const MSTPLinkValues& values) {
    if (!values.bEnabled) {
        g_MSTPStack.Disconnect();
        return true;
    }
    // A node that is connected on the same port, baud rate and station is left running.
    if (g_MSTPStack.bConnected && g_MSTPStack.IsPortOpen() &&
        g_MSTPStack.iCommPort == values.iCommPort && g_MSTPStack.iBaudRate == values.iBaud &&
        g_MSTPStack.TS == values.cStation) {
        return true;
    }
    m_Engine.StopReceivePoll();
    // Disconnect waits for the worker to end: nothing appends to the queue after this.
    g_MSTPStack.Disconnect();
    // Clearing the queue after Disconnect drops packets from the old connection, so they are never
    // handed on by the new one.
    g_MSTPReceiveQueue.Clear();
    if (g_MSTPStack.Connect(&COstrelEngine::mstp_stack_call_back, values.iCommPort, values.iBaud,
                            values.cStation)) {
        m_Engine.ArmReceivePoll(values.lReceivePollMs);
        return true;
    }
    LogResMessage(214, values.iCommPort, values.iBaud, static_cast<unsigned>(values.cStation));
    return false;
}

bool CMSTPLink::IsOpen() const {
    return g_MSTPStack.bConnected;
}

LinkSend CMSTPLink::Send(const LinkTarget* pTarget, const uint8_t* pNPDU, int iLength) {
    if (!IsEnabled()) {
        // Unlike the capture links, a switched-off MS/TP link reports kSkipped instead of sending.
        return LinkSend::kSkipped;
    }
    // The node refuses more than 499 octets with its own message.
    const uint8_t cStation = pTarget == nullptr ? 0xFF : pTarget->cMACAddress[0];
    g_MSTPStack.SendPacket(cStation, pNPDU, static_cast<uint16_t>(iLength));
    return LinkSend::kSent;
}

int CMSTPLink::Receive() {
    int iCount = 0;
    MSTPPacket packet;
    // The loop drains the queue, but stops at once when the engine is closing.
    while (!m_Engine.m_bClosing && g_MSTPReceiveQueue.Pop(packet)) {
        // Packets with no octets, or a length beyond the packet's buffer, are dropped and not
        // counted.
        if (packet.iLength == 0 || packet.iLength > sizeof packet.cData) {
            continue;
        }
        // The source address is a full 6-octet buffer with the station in the first octet.
        uint8_t cSource[6] = {packet.cMACAddress, 0, 0, 0, 0, 0};
        m_Engine.ProcessPacket2(NetworkType::kMSTP, packet.cData, packet.iLength, nullptr, cSource);
        iCount++;
    }
    return iCount;
}

const uint8_t* CMSTPLink::OwnAddress() const {
    return &g_Options.MSTP_mac_address;
}
