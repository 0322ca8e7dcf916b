#include "links/mstp_receive_queue.h"

#include <cstring>

CMSTPReceiveQueue g_MSTPReceiveQueue;

void CMSTPReceiveQueue::Push(const uint8_t* pData, uint16_t iLength, uint8_t cStation) {
    MSTPPacket packet{};
    if (iLength > sizeof packet.cData) {
        iLength = sizeof packet.cData;
    }
    if (pData != nullptr && iLength > 0) {
        memcpy(packet.cData, pData, iLength);
    } else {
        iLength = 0;
    }
    packet.iLength = iLength;
    packet.cMACAddress = cStation;
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Packets.push_back(packet);
}

bool CMSTPReceiveQueue::Pop(MSTPPacket& packet) {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Packets.empty()) {
        return false;
    }
    packet = m_Packets.front();
    m_Packets.pop_front();
    return true;
}

void CMSTPReceiveQueue::Clear() {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Packets.clear();
}

bool CMSTPReceiveQueue::Empty() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Packets.empty();
}

size_t CMSTPReceiveQueue::Size() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Packets.size();
}
