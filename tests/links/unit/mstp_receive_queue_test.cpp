/*
 * Tests CMSTPReceiveQueue, a first-in first-out queue of MSTPPacket records filled by Push and
 * drained by Pop. Pop returns false when nothing waits. It also tests the MS/TP callback of
 * COstrelEngine, which feeds the shared g_MSTPReceiveQueue.
 */
#include "links/mstp_receive_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "links/ostrel_engine.h"

TEST(MSTPReceiveQueue, KeepsOrderAndNeverMoreOctetsThanTheRecordHolds) {
    CMSTPReceiveQueue queue;
    std::vector<uint8_t> big(1500, 0xAB);
    queue.Push(big.data(), 1476, 1);  // the largest NPDU of an extended frame
    // A 1500-octet push is kept, but cut to the 1476 octets a record holds.
    queue.Push(big.data(), 1500, 2);
    const uint8_t small[3] = {1, 2, 3};
    queue.Push(small, 3, 3);
    MSTPPacket packet;
    ASSERT_TRUE(queue.Pop(packet));
    EXPECT_EQ(packet.iLength, 1476);
    EXPECT_EQ(packet.cMACAddress, 1);
    EXPECT_EQ(packet.cData[1475], 0xAB);
    ASSERT_TRUE(queue.Pop(packet));
    EXPECT_EQ(packet.iLength, 1476);
    EXPECT_EQ(packet.cMACAddress, 2);
    ASSERT_TRUE(queue.Pop(packet));
    EXPECT_EQ(packet.iLength, 3);
    EXPECT_EQ(packet.cData[3], 0);  // octets beyond the length are zero
    EXPECT_FALSE(queue.Pop(packet));
}

TEST(MSTPReceiveQueue, ProducerThreadAndConsumerLoseNothing) {
    CMSTPReceiveQueue queue;
    constexpr int kCount = 20000;
    std::thread producer([&] {
        for (int i = 0; i < kCount; i++) {
            // The index goes into two data octets so the consumer can check the order; the MAC
            // octet wraps past 255 and is not checked.
            uint8_t data[2] = {static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
            queue.Push(data, 2, static_cast<uint8_t>(i));
        }
    });
    int next = 0;
    MSTPPacket packet;
    // The consumer spins on Pop while the producer runs, taking each record as it arrives.
    while (next < kCount) {
        if (queue.Pop(packet)) {
            ASSERT_EQ((packet.cData[0] << 8) | packet.cData[1], next);
            next++;
        }
    }
    producer.join();
    EXPECT_TRUE(queue.Empty());
}

TEST(MSTPCallBack, QueuesDataAndDropsAnEmptyDelivery) {
    // The global queue may hold records from earlier tests, so it is emptied first.
    g_MSTPReceiveQueue.Clear();
    const uint8_t npdu[4] = {1, 0, 0x10, 0x08};
    // A null pointer and a zero length are both dropped; only the third call queues a record.
    COstrelEngine::mstp_stack_call_back(nullptr, 4, 9);
    COstrelEngine::mstp_stack_call_back(npdu, 0, 9);
    EXPECT_TRUE(g_MSTPReceiveQueue.Empty());
    COstrelEngine::mstp_stack_call_back(npdu, 4, 9);
    MSTPPacket packet;
    ASSERT_TRUE(g_MSTPReceiveQueue.Pop(packet));
    EXPECT_EQ(packet.iLength, 4);
    EXPECT_EQ(packet.cMACAddress, 9);
}
