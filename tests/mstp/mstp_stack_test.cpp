// The node as a whole: send queue, connecting, and the worker on a
// pseudo-terminal with a peer master on the other end.
#include "links/mstp_stack.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>

#include "core/strings.h"
#include "links/mstp_frame.h"
#include "testsupport/fake_line.h"
#include "testsupport/mstp_peer.h"
#include "testsupport/pty.h"

using Octets = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

namespace {

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int ThreadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0) {
            return std::stoi(line.substr(8));
        }
    }
    return -1;
}

// What a connected node hands out, collected across threads.
struct Collector {
    std::mutex lock;
    std::vector<std::pair<unsigned, std::string>> log;
    std::vector<std::pair<Octets, uint8_t>> delivered;

    MSTPCallback Callback() {
        return [this](const uint8_t* data, uint16_t length, uint8_t source) {
            std::lock_guard<std::mutex> guard(lock);
            delivered.push_back({Octets(data, data + length), source});
        };
    }
    MSTPLogSink Sink() {
        return [this](unsigned id, const std::string& text) {
            std::lock_guard<std::mutex> guard(lock);
            log.push_back({id, text});
        };
    }
    std::vector<unsigned> Ids() {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<unsigned> ids;
        for (const auto& entry : log) {
            if (entry.first) {
                ids.push_back(entry.first);
            }
        }
        return ids;
    }
    size_t Delivered() {
        std::lock_guard<std::mutex> guard(lock);
        return delivered.size();
    }
    bool WaitDelivered(size_t count, int timeoutMs) {
        auto start = Clock::now();
        while (Delivered() < count && MsSince(start) < timeoutMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return Delivered() >= count;
    }
};

const Octets kWhoIs = {0x01, 0x20, 0xFF, 0xFF, 0x00, 0xFF, 0x10, 0x08};
const Octets kBinary = {0x00, 0x03, 0x0A, 0x0D, 0x11, 0x13, 0x7F, 0xFF};

}  // namespace

TEST(MSTPSendQueue, RefusesWhatCannotBeSent) {
    FakeNode f(5);
    Octets npdu(500, 0x42);
    EXPECT_TRUE(f.node.SendPacket(7, npdu.data(), 499));
    struct Case {
        const uint8_t* data;
        uint16_t length;
        unsigned id;
    } cases[] = {
        {npdu.data(), 500, 373},  // longer than a frame carries
        {npdu.data(), 0, 371},
        {nullptr, 4, 371},
    };
    for (const Case& c : cases) {
        f.log.clear();
        EXPECT_FALSE(f.node.SendPacket(7, c.data, c.length));
        EXPECT_TRUE(f.Logged(c.id)) << c.id;
    }
    f.node.Disconnect();
    f.log.clear();
    EXPECT_FALSE(f.node.SendPacket(7, kWhoIs.data(), 8));
    EXPECT_TRUE(f.Logged(372));
}

TEST(MSTPSendQueue, HundredSlotsAndDuplicates) {
    FakeNode f(5);
    Octets npdu = {1, 4, 0, 0};
    for (int i = 0; i < 100; i++) {
        npdu[2] = static_cast<uint8_t>(i);
        ASSERT_TRUE(f.node.SendPacket(7, npdu.data(), 4)) << i;
    }
    npdu[2] = 0;
    EXPECT_TRUE(f.node.SendPacket(7, npdu.data(), 4));  // already queued for 7
    EXPECT_FALSE(f.Logged(374));
    npdu[2] = 200;
    EXPECT_FALSE(f.node.SendPacket(7, npdu.data(), 4));
    EXPECT_TRUE(f.Logged(374));

    // The same NPDU for two stations takes two slots; twice for one station, one.
    FakeNode g(5);
    ASSERT_TRUE(g.node.SendPacket(7, kWhoIs.data(), 8));
    ASSERT_TRUE(g.node.SendPacket(7, kWhoIs.data(), 8));
    ASSERT_TRUE(g.node.SendPacket(9, kWhoIs.data(), 8));
    int used = 0;
    for (const auto& slot : g.node.SendQueue) {
        used += slot.iLength != 0;
    }
    EXPECT_EQ(used, 2);
}

TEST(MSTPConnect, Failures) {
    FakeNode f(5);
    f.node.Disconnect();
    f.log.clear();
    EXPECT_FALSE(f.node.Connect(nullptr, 1, 38400, 5));
    EXPECT_EQ(f.log.size(), 2u);
    EXPECT_TRUE(f.Logged(350) && f.Logged(351));

    f.log.clear();
    f.line.openable = false;
    EXPECT_FALSE(f.node.Connect([](const uint8_t*, uint16_t, uint8_t) {}, 1, 38400, 5));
    ASSERT_EQ(f.log.size(), 2u);
    EXPECT_EQ(f.log[0].first, 350u);
    EXPECT_EQ(f.log[1].first, 352u);
    EXPECT_FALSE(f.node.bConnected);

    // Reconnect while disconnected changes nothing.
    f.node.Reconnect();
    EXPECT_EQ(f.node.iReconnectCount, 0);
    EXPECT_FALSE(f.node.bConnected);

    // A real port number without a device.
    CMSTPStack node;
    node.SetLogSink([](unsigned, const std::string&) {});
    unsetenv("OSTREL_COM0");
    EXPECT_FALSE(node.Connect([](const uint8_t*, uint16_t, uint8_t) {}, 0, 38400, 5));
    EXPECT_FALSE(node.bConnected);
    EXPECT_FALSE(node.IsPortOpen());
}

TEST(MSTPConnect, BacklogReconnectsAndEmptiesTheSendQueue) {
    FakeNode f(5);
    ASSERT_TRUE(f.node.SendPacket(7, kWhoIs.data(), 8));
    // A pass reads what waits up to its limit; 511 octets left after that are a backlog.
    f.line.Feed(Octets(CMSTPStack::kMaxOctetsPerPass + 511, 0x00));
    f.node.RunPass();
    ASSERT_EQ(f.log.size(), 2u);
    EXPECT_EQ(f.log[0].first, 349u);
    EXPECT_EQ(f.log[1].first, 350u);
    if (!LoadResString(349).empty()) {
        EXPECT_NE(f.log[0].second.find("511"), std::string::npos);
    }
    EXPECT_EQ(f.node.iReconnectCount, 1);
    EXPECT_EQ(f.line.opens, 2);
    EXPECT_TRUE(f.node.bConnected);
    for (const auto& slot : f.node.SendQueue) {
        EXPECT_EQ(slot.iLength, 0);
    }
}

// A reconnect that cannot open the port again (the adapter was pulled out)
// logs 375 and leaves the node disconnected, so the worker's loop ends.
TEST(MSTPConnect, ReconnectThatCannotReopenThePortStopsTheNode) {
    FakeNode f(5);
    f.line.openable = false;
    f.line.Feed(Octets(CMSTPStack::kMaxOctetsPerPass + 511, 0x00));
    f.node.RunPass();
    std::vector<unsigned> ids;
    for (const auto& entry : f.log) {
        ids.push_back(entry.first);
    }
    EXPECT_EQ(ids, std::vector<unsigned>({349, 350, 352, 375}));
    EXPECT_FALSE(f.node.bConnected);
    EXPECT_FALSE(f.node.IsPortOpen());
    // A worker pass now reads nothing more.
    const size_t left = f.line.input.size();
    f.node.RunPass();
    EXPECT_EQ(f.line.input.size(), left);
}

// Over a pseudo-terminal ------------------------------------------------------

class MSTPLine : public ::testing::Test {
protected:
    static constexpr int kPort = 50;
    PtyPort pty{kPort};
    Collector got;
    CMSTPStack node;

    void SetUp() override {
        ASSERT_FALSE(pty.path.empty());
        node.SetLogSink(got.Sink());
        node.Nmax_master = 7;  // keeps polling rounds short
    }
    void TearDown() override { node.Disconnect(); }
    bool Connect(uint8_t station) { return node.Connect(got.Callback(), kPort, 38400, station); }
};

TEST_F(MSTPLine, AnswersPollForMasterWithinTheUsageDelay) {
    ASSERT_TRUE(Connect(5));
    peer::FrameReader reader(pty.master);
    std::vector<double> answerMs;
    for (int i = 0; i < 10; i++) {
        // Taken before the write and compared with the time the answer is read:
        // never less than the node's real answer time.
        auto sent = Clock::now();
        peer::WriteAll(pty.master, peer::Encode(FRAME_TYPE_POLL_FOR_MASTER, 5, 2));
        auto reply = reader.Read(5000);  // its time is measured below
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->type, FRAME_TYPE_REPLY_TO_POLL_FOR_MASTER);
        EXPECT_EQ(reply->destination, 2);
        EXPECT_EQ(reply->source, 5);
        answerMs.push_back(
            std::chrono::duration<double, std::milli>(reply->firstOctet - sent).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::sort(answerMs.begin(), answerMs.end());
    EXPECT_GE(answerMs.front(), 1.25);  // turnaround: 50 bit times
    EXPECT_LE(answerMs[answerMs.size() / 2], 15);
}

TEST_F(MSTPLine, AloneItBecomesSoleMasterAndSendsItsQueue) {
    auto start = Clock::now();  // the node's silence starts no earlier
    ASSERT_TRUE(Connect(3));
    peer::FrameReader reader(pty.master);
    std::vector<uint8_t> polled;
    while (polled.size() < 7) {
        auto frame = reader.Read(5000);
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->type, FRAME_TYPE_POLL_FOR_MASTER);
        ASSERT_EQ(frame->source, 3);
        if (polled.empty()) {
            double at =
                std::chrono::duration<double, std::milli>(frame->firstOctet - start).count();
            EXPECT_GE(at, 525);
            EXPECT_LT(at, 1000);  // not a second silence
        }
        polled.push_back(frame->destination);
    }
    EXPECT_EQ(polled, std::vector<uint8_t>({4, 5, 6, 7, 0, 1, 2}));
    ASSERT_TRUE(node.SendPacket(255, kWhoIs.data(), 8));
    ASSERT_TRUE(node.SendPacket(9, kBinary.data(), 8));
    std::vector<peer::Frame> data;
    while (data.size() < 2) {
        auto frame = reader.Read(5000);
        ASSERT_TRUE(frame);
        if (frame->type == FRAME_TYPE_BACNET_DATA_NOT_EXPECTING_REPLY) {
            data.push_back(*frame);
        }
    }
    EXPECT_EQ(data[0].destination, 255);
    EXPECT_EQ(data[0].data, kWhoIs);
    EXPECT_EQ(data[1].destination, 9);
    EXPECT_EQ(data[1].data, kBinary);
    auto ids = got.Ids();
    EXPECT_NE(std::find(ids.begin(), ids.end(), 370u), ids.end());  // DeclareSoleMaster
}

TEST_F(MSTPLine, PassesTheTokenWithAPeerMasterAndExchangesData) {
    peer::Master peer(pty.master, 1, 7);
    ASSERT_TRUE(Connect(3));
    peer.Start();
    // The peer finds the node by polling, the node finds the peer as its successor.
    ASSERT_TRUE(peer.WaitFor(
        [](const peer::Frame& f) {
            return f.type == FRAME_TYPE_TOKEN && f.source == 3 && f.destination == 1;
        },
        5000));
    auto frames = peer.Received();
    bool polledForSuccessor = std::any_of(frames.begin(), frames.end(), [](const peer::Frame& f) {
        return f.type == FRAME_TYPE_POLL_FOR_MASTER && f.source == 3;
    });
    EXPECT_TRUE(polledForSuccessor);
    EXPECT_GE(peer.pollsAnswered.load(), 1);

    // Data both ways while the token circulates, binary octets included.
    ASSERT_TRUE(node.SendPacket(1, kBinary.data(), 8));
    ASSERT_TRUE(node.SendPacket(255, kWhoIs.data(), 8));
    peer.Queue(FRAME_TYPE_BACNET_DATA_NOT_EXPECTING_REPLY, 3, kBinary);
    peer.Queue(FRAME_TYPE_BACNET_DATA_NOT_EXPECTING_REPLY, 255, kWhoIs);
    EXPECT_TRUE(peer.WaitFor(
        [](const peer::Frame& f) {
            return f.type == FRAME_TYPE_BACNET_DATA_NOT_EXPECTING_REPLY && f.destination == 255 &&
                   f.data == kWhoIs;
        },
        3000));
    EXPECT_TRUE(peer.WaitFor(
        [](const peer::Frame& f) {
            return f.type == FRAME_TYPE_BACNET_DATA_NOT_EXPECTING_REPLY && f.destination == 1 &&
                   f.data == kBinary;
        },
        3000));
    ASSERT_TRUE(got.WaitDelivered(2, 3000));
    {
        std::lock_guard<std::mutex> guard(got.lock);
        EXPECT_EQ(got.delivered[0], std::make_pair(kBinary, uint8_t{1}));
        EXPECT_EQ(got.delivered[1], std::make_pair(kWhoIs, uint8_t{1}));
    }
    const int tokens = peer.tokensReceived;
    const auto circulating = Clock::now();  // the token keeps circulating
    while (peer.tokensReceived - tokens <= 5 && MsSince(circulating) < 10000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(peer.tokensReceived - tokens, 5);
    peer.Stop();
    std::vector<double> answers = peer.tokenAnswerMs;
    ASSERT_FALSE(answers.empty());
    // Within the time the peer waits for the token's use, on the peer's clock;
    // the 15 ms usage delay of an idle machine is a figure of bench_mstp.
    std::sort(answers.begin(), answers.end());
    EXPECT_LT(answers[answers.size() / 2], peer.Tusage_timeout);
}

// A peer master answers with an extended frame of the largest APDU our requests
// advertise; the node delivers it whole.
TEST_F(MSTPLine, ExtendedFrameOfAPeerMasterIsDelivered) {
    peer::Master peer(pty.master, 1, 7);
    ASSERT_TRUE(Connect(3));
    peer.Start();
    Octets apdu(1476);
    for (size_t i = 0; i < apdu.size(); i++) {
        apdu[i] = static_cast<uint8_t>(i * 31);
    }
    peer.Queue(FRAME_TYPE_BACNET_EXTENDED_DATA_NOT_EXPECTING_REPLY, 3, apdu);
    peer.Queue(FRAME_TYPE_BACNET_DATA_NOT_EXPECTING_REPLY, 3, kBinary);
    ASSERT_TRUE(got.WaitDelivered(2, 5000));
    peer.Stop();
    std::lock_guard<std::mutex> guard(got.lock);
    EXPECT_EQ(got.delivered[0], std::make_pair(apdu, uint8_t{1}));
    EXPECT_EQ(got.delivered[1], std::make_pair(kBinary, uint8_t{1}));
    EXPECT_EQ(node.iReconnectCount, 0);
}

TEST_F(MSTPLine, BadFramesAreDroppedAndTheNextGoodOneDelivered) {
    ASSERT_TRUE(Connect(3));
    Octets badHeader = peer::Encode(FRAME_TYPE_BACNET_DATA_NOT_EXPECTING_REPLY, 3, 1, {1, 2});
    badHeader[7] ^= 0x10;
    Octets badData = peer::Encode(FRAME_TYPE_BACNET_DATA_NOT_EXPECTING_REPLY, 3, 1, {1, 2});
    badData[8] ^= 0x01;
    Octets tooLong = {0x55, 0xFF, 0x06, 0x03, 0x01, 0x02, 0x00};  // 512 data octets
    uint8_t crc = 0xFF;
    for (int i = 2; i < 7; i++) {
        crc = peer::HeaderCrcBitwise(crc, tooLong[i]);
    }
    tooLong.push_back(static_cast<uint8_t>(~crc));
    // Its data (and CRC) are skipped, a frame for this station inside them too.
    Octets inside = peer::Encode(FRAME_TYPE_BACNET_DATA_NOT_EXPECTING_REPLY, 3, 1, {6, 6});
    Octets tooLongData(514, 0x00);
    std::copy(inside.begin(), inside.end(), tooLongData.begin() + 40);
    tooLong.insert(tooLong.end(), tooLongData.begin(), tooLongData.end());
    Octets stream = {0x00, 0x03, 0x0A, 0x0D, 0x11, 0x13, 0x7F, 0xFF};  // line noise
    for (const Octets& part :
         {badHeader, badData, tooLong,
          peer::Encode(FRAME_TYPE_BACNET_DATA_NOT_EXPECTING_REPLY, 9, 1, {4, 4}),
          peer::Encode(FRAME_TYPE_BACNET_DATA_NOT_EXPECTING_REPLY, 3, 1, kBinary)}) {
        stream.insert(stream.end(), part.begin(), part.end());
    }
    peer::WriteAll(pty.master, stream);
    ASSERT_TRUE(got.WaitDelivered(1, 1000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard<std::mutex> guard(got.lock);
    ASSERT_EQ(got.delivered.size(), 1u);
    EXPECT_EQ(got.delivered[0], std::make_pair(kBinary, uint8_t{1}));
    std::vector<unsigned> ids;
    for (const auto& entry : got.log) {
        if (entry.first == 354 || entry.first == 358) {
            ids.push_back(entry.first);
        }
    }
    EXPECT_EQ(ids, std::vector<unsigned>({354, 354, 358, 354}));
}

TEST_F(MSTPLine, DisconnectJoinsWithinABoundAndOneWorkerRuns) {
    const int baseline = ThreadCount();
    ASSERT_TRUE(Connect(3));
    EXPECT_EQ(ThreadCount(), baseline + 1);
    ASSERT_TRUE(Connect(3));  // connecting again replaces the worker
    EXPECT_EQ(ThreadCount(), baseline + 1);
    peer::Master peer(pty.master, 1, 7);
    peer.Start();
    for (int wait : {0, 30, 700, 1500}) {
        ASSERT_TRUE(Connect(3));
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        auto start = Clock::now();
        node.Disconnect();
        // A pass waits at most 20 ms; the rest is room for a loaded machine,
        // still well below the 500 ms of the node's longest timer.
        EXPECT_LT(MsSince(start), 250) << wait;
        EXPECT_FALSE(node.bConnected);
        EXPECT_FALSE(node.IsPortOpen());
        EXPECT_EQ(ThreadCount(), baseline + 1);  // the peer's thread only
    }
    peer.Stop();
    node.Disconnect();  // twice is harmless
}

TEST_F(MSTPLine, AConnectedNodeDoesNotBurnAProcessor) {
    ASSERT_TRUE(Connect(3));
    peer::FrameReader reader(pty.master);
    double cpu = ProcessCpuSeconds();
    auto start = Clock::now();
    while (MsSince(start) < 1500) {
        reader.Read(100);  // keeps the line drained
    }
    double share = (ProcessCpuSeconds() - cpu) / (MsSince(start) / 1000);
    EXPECT_LT(share, 0.10) << "CPU share " << share;
}

TEST_F(MSTPLine, AHungUpLineDoesNotMakeItSpinOrFlood) {
    ASSERT_TRUE(Connect(3));
    close(pty.master);  // the adapter goes away
    pty.master = -1;
    double cpu = ProcessCpuSeconds();
    auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    double share = (ProcessCpuSeconds() - cpu) / (MsSince(start) / 1000);
    EXPECT_LT(share, 0.10) << "CPU share " << share;
    std::lock_guard<std::mutex> guard(got.lock);
    int writeFailures = 0;
    for (const auto& entry : got.log) {
        writeFailures += entry.second.find("not written whole") != std::string::npos;
    }
    EXPECT_EQ(writeFailures, 1);
}

TEST_F(MSTPLine, DisconnectEndsAWriteThePortCannotTake) {
    ASSERT_TRUE(Connect(3));
    // Nobody reads the far end: fill the terminal's buffers, so that the
    // frames of the node's polling (from 530 ms on) wait for room that never comes.
    fcntl(pty.slave, F_SETFL, fcntl(pty.slave, F_GETFL) | O_NONBLOCK);
    Octets block(4096, 0xA5);
    bool wrote = true;
    while (wrote) {
        wrote = false;
        while (write(pty.slave, block.data(), block.size()) > 0) {
            wrote = true;
        }
        usleep(100000);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    auto start = Clock::now();
    node.Disconnect();
    EXPECT_LT(MsSince(start), 250);
}
