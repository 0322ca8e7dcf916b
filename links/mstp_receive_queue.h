// The queue of NPDUs received by the MS/TP node: its worker thread appends,
// the receive poll on the user-interface thread takes from the front. Its
// descriptor is readable while a record waits, for poll().
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

#include "links/mstp_packet.h"

class CMSTPReceiveQueue {
public:
    CMSTPReceiveQueue();
    ~CMSTPReceiveQueue();
    CMSTPReceiveQueue(const CMSTPReceiveQueue&) = delete;
    CMSTPReceiveQueue& operator=(const CMSTPReceiveQueue&) = delete;

    // Appends one record; at most 1476 octets are kept. Any thread.
    void Push(const uint8_t* pData, uint16_t iLength, uint8_t cStation);
    // Takes the first record; false when the queue is empty. Any thread.
    bool Pop(MSTPPacket& packet);
    void Clear();
    bool Empty() const;
    size_t Size() const;
    // Readable (POLLIN) while the queue holds a record; -1 when the system
    // gave none.
    int Descriptor() const { return m_iEvent; }

private:
    // Under m_Lock: the descriptor's state follows the queue's.
    void Signal();
    void Unsignal();

    int m_iEvent = -1;
    mutable std::mutex m_Lock;
    std::deque<MSTPPacket> m_Packets;
};

extern CMSTPReceiveQueue g_MSTPReceiveQueue;
