/*
 * Keeps received NPDU records in a mutex-guarded deque and an eventfd counter that is nonzero
 * exactly while the deque holds a record, so a poll() on the descriptor wakes when one waits. Push
 * raises the counter when the deque turns non-empty; Pop and Clear zero it when it empties, both
 * under the same lock.
 */
#include "links/mstp_receive_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>

CMSTPReceiveQueue g_MSTPReceiveQueue;

CMSTPReceiveQueue::CMSTPReceiveQueue() : m_iEvent(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CMSTPReceiveQueue::~CMSTPReceiveQueue() {
    if (m_iEvent >= 0) {
        close(m_iEvent);
    }
}

void CMSTPReceiveQueue::Signal() {
    const uint64_t iOne = 1;
    if (m_iEvent >= 0 && write(m_iEvent, &iOne, sizeof iOne) < 0) {
        // Non-blocking: fails only when the counter is full, which is readable too.
    }
}

void CMSTPReceiveQueue::Unsignal() {
    uint64_t iCount = 0;
    // Reading an eventfd without EFD_SEMAPHORE returns and zeroes the whole counter, so one read
    // clears it.
    if (m_iEvent >= 0 && read(m_iEvent, &iCount, sizeof iCount) < 0) {
        // Nothing signalled: already clear.
    }
}

void CMSTPReceiveQueue::Push(const uint8_t* pData, uint16_t iLength, uint8_t cStation) {
    MSTPPacket packet{};
    // Longer input is cut, not refused: 2000 octets keep the first 1476.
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
    // Only the change from empty signals, so the counter stays at 1 however many records wait.
    if (m_Packets.empty()) {
        Signal();
    }
    m_Packets.push_back(packet);
}

bool CMSTPReceiveQueue::Pop(MSTPPacket& packet) {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Packets.empty()) {
        return false;
    }
    packet = m_Packets.front();
    m_Packets.pop_front();
    if (m_Packets.empty()) {
        Unsignal();
    }
    return true;
}

void CMSTPReceiveQueue::Clear() {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_Packets.empty()) {
        Unsignal();
    }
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
