#include "links/data_link.h"

#include "core/options.h"
#include "links/mstp_stack.h"
#include "links/ostrel_engine.h"

bool CDataLink::Carries(const LinkTarget* pTarget) const {
    if (!IsOpen()) {
        return false;
    }
    return pTarget == nullptr ? IsEnabled() : pTarget->iNetworkType == Type();
}

bool CBACnetIPLink::IsEnabled() const {
    return g_Options.bEnabledBACnetIP;
}

void CBACnetIPLink::Open() {
    m_Engine.OpenBACnetIP();
}

bool CBACnetIPLink::IsOpen() const {
    return m_Engine.m_pCapture != nullptr && m_Engine.m_pUDPSocket != nullptr;
}

LinkSend CBACnetIPLink::Send(const LinkTarget* pTarget, const uint8_t* pNPDU, int iLength) {
    return m_Engine.SendBACnetIP(pTarget, pNPDU, iLength) ? LinkSend::kSent : LinkSend::kFailed;
}

int CBACnetIPLink::Receive() {
    return m_Engine.ReadCapture(true, m_Engine.Link(NetworkType::kEthernet).Receives());
}

void CBACnetIPLink::Close() {
    m_Engine.CloseEthernetLinks();
}

const uint8_t* CBACnetIPLink::OwnAddress() const {
    return g_Options.cOwnIPAddress;
}

bool CBACnetEthernetLink::IsEnabled() const {
    return g_Options.bEnabledBACnetEth;
}

void CBACnetEthernetLink::Open() {
    m_Engine.OpenBACnetEthernet();
}

bool CBACnetEthernetLink::IsOpen() const {
    return m_Engine.m_pCapture != nullptr;
}

LinkSend CBACnetEthernetLink::Send(const LinkTarget* pTarget, const uint8_t* pNPDU, int iLength) {
    return m_Engine.SendBACnetEthernet(pTarget, pNPDU, iLength) ? LinkSend::kSent
                                                                : LinkSend::kFailed;
}

int CBACnetEthernetLink::Receive() {
    if (m_Engine.Link(NetworkType::kIP).Receives()) {
        return 0;
    }
    return m_Engine.ReadCapture(false, true);
}

void CBACnetEthernetLink::Close() {
    m_Engine.CloseEthernetLinks();
}

const uint8_t* CBACnetEthernetLink::OwnAddress() const {
    return g_Options.cOwnMACAddress;
}

bool CMSTPLink::IsEnabled() const {
    return g_Options.bEnabledBACnetMSTP;
}

void CMSTPLink::Open() {
    m_Engine.OpenMSTP();
}

bool CMSTPLink::IsOpen() const {
    return g_MSTPStack.bConnected;
}

LinkSend CMSTPLink::Send(const LinkTarget* pTarget, const uint8_t* pNPDU, int iLength) {
    if (!IsEnabled()) {
        return LinkSend::kSkipped;
    }
    // The node refuses more than 499 octets with its own message.
    const uint8_t cStation = pTarget == nullptr ? 0xFF : pTarget->cMACAddress[0];
    g_MSTPStack.SendPacket(cStation, pNPDU, static_cast<uint16_t>(iLength));
    return LinkSend::kSent;
}

int CMSTPLink::Receive() {
    return m_Engine.DrainMSTPQueue();
}

void CMSTPLink::Close() {
    g_MSTPStack.Disconnect();
}

const uint8_t* CMSTPLink::OwnAddress() const {
    return &g_Options.MSTP_mac_address;
}
