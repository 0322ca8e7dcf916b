// The queue of NPDUs received by the MS/TP node: its worker thread appends,
// the receive poll on the user-interface thread takes from the front.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

#include "links/mstp_packet.h"

class CMSTPReceiveQueue {
public:
    // Appends one record; at most 1476 octets are kept. Any thread.
    void Push(const uint8_t* pData, uint16_t iLength, uint8_t cStation);
    // Takes the first record; false when the queue is empty. Any thread.
    bool Pop(MSTPPacket& packet);
    void Clear();
    bool Empty() const;
    size_t Size() const;

private:
    mutable std::mutex m_Lock;
    std::deque<MSTPPacket> m_Packets;
};

extern CMSTPReceiveQueue g_MSTPReceiveQueue;
