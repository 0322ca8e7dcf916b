// The master-node machine on a fake line with a fake clock.
#include <gtest/gtest.h>

#include "links/mstp_frame.h"
#include "testsupport/fake_line.h"
#include "testsupport/mstp_peer.h"

using Octets = std::vector<uint8_t>;

namespace {

// A frame the node wrote: when it was written, its header fields and its data.
struct Sent {
    double at;
    uint8_t type, destination, source;
    Octets data;
};

std::vector<Sent> SentFrames(const FakeLine& line) {
    std::vector<Sent> frames;
    // Header fields are read at offsets 2, 3 and 4; only frames longer than 10 octets (8 header +
    // 2 CRC) carry data, taken without the trailing CRC.
    for (const auto& [at, octets] : line.written) {
        Sent s{at, octets[2], octets[3], octets[4], {}};
        if (octets.size() > 10) {
            s.data.assign(octets.begin() + 8, octets.end() - 2);
        }
        frames.push_back(s);
    }
    return frames;
}

// Runs passes until the node has written count more frames (or time runs out).
void RunUntilSent(FakeNode& f, size_t count, double limitMs = 60000) {
    // Counts from the frames already written, so calls can be chained.
    size_t target = f.line.written.size() + count;
    double end = f.line.now + limitMs;
    // One RunPass per loop; the loop ends at the target count or once the fake clock passes
    // limitMs.
    while (f.line.written.size() < target && f.line.now < end) {
        f.node.RunPass();
    }
}

// An 8-octet frame's time on the line at 38400 baud; a wait for another node
// starts when it has left.
constexpr double kShortFrameMs = 8 * 10 * 1000.0 / 38400;

}  // namespace

TEST(MSTPMaster, AloneOnTheLineCreatesATokenPollsEveryStationAndBecomesSoleMaster) {
    FakeNode f(3);
    const double start = f.line.now;
    // Still IDLE after 499 ms of silence; 2 ms later the lost-token time has passed.
    f.RunFor(499);
    EXPECT_EQ(f.node.MasterState, MSTPMasterState::IDLE);
    f.RunFor(2);
    EXPECT_TRUE(f.Logged(360));  // LostToken
    EXPECT_EQ(f.node.MasterState, MSTPMasterState::NO_TOKEN);

    RunUntilSent(f, 1);
    auto sent = SentFrames(f.line);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(f.Logged(368));  // GenerateToken
    // The first poll leaves 530 to 540 ms after start, 30 to 40 ms after the token was lost.
    EXPECT_GE(sent[0].at - start, 530);
    EXPECT_LT(sent[0].at - start, 540);
    EXPECT_EQ(sent[0].type, FRAME_TYPE_POLL_FOR_MASTER);
    // Polling starts at the station after its own.
    EXPECT_EQ(sent[0].destination, 4);
    EXPECT_EQ(sent[0].source, 3);

    // 126 more polls go to stations 5 to 127, then 0, 1 and 2, so (4 + i) % 128 covers every
    // station but 3.
    RunUntilSent(f, 126);
    sent = SentFrames(f.line);
    ASSERT_EQ(sent.size(), 127u);
    for (size_t i = 1; i < sent.size(); i++) {
        EXPECT_EQ(sent[i].type, FRAME_TYPE_POLL_FOR_MASTER);
        EXPECT_EQ(sent[i].destination, (4 + i) % 128) << i;
        // Each poll waits 100 ms after leaving the line; kShortFrameMs = 8 × 10 × 1000 / 38400 ≈
        // 2.08 ms, so the polls are about 102.08 ms apart.
        EXPECT_NEAR(sent[i].at - sent[i - 1].at, kShortFrameMs + 100, 0.5) << i;
    }
    EXPECT_FALSE(f.Logged(370));
    // The last poll's 100 ms wait ends within these 105 ms.
    f.RunFor(105);
    EXPECT_TRUE(f.Logged(370));  // DeclareSoleMaster
    EXPECT_TRUE(f.node.SoleMaster);

    // As sole master it sends its queue and keeps the token.
    const Octets npdu = {0x01, 0x20, 0xFF, 0xFF, 0x00, 0xFF, 0x10, 0x08};
    // Sent to station 255; the frame below carries the same destination and data.
    ASSERT_TRUE(f.node.SendPacket(255, npdu.data(), static_cast<uint16_t>(npdu.size())));
    RunUntilSent(f, 1);
    sent = SentFrames(f.line);
    EXPECT_EQ(sent.back().type, FRAME_TYPE_BACNET_DATA_NOT_EXPECTING_REPLY);
    EXPECT_EQ(sent.back().destination, 255);
    EXPECT_EQ(sent.back().data, npdu);
}

TEST(MSTPMaster, SoleMasterPollsForMastersEveryNpollTokenUses) {
    FakeNode f(3);
    // Starts holding the token as sole master, with NS set to its own station and PS at 9.
    f.node.SoleMaster = true;
    f.node.NS = 3;
    f.node.PS = 9;
    f.node.TokenCount = 0;
    f.node.MasterState = MSTPMasterState::USE_TOKEN;
    int uses = 1;  // the possession it starts with
    // Counts the passes that end in USE_TOKEN until the node writes anything.
    while (f.line.written.empty() && uses < 200) {
        f.node.RunPass();
        if (f.node.MasterState == MSTPMasterState::USE_TOKEN) {
            uses++;
        }
    }
    auto sent = SentFrames(f.line);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(uses, 50);  // Npoll token uses, then the maintenance poll
    EXPECT_EQ(sent[0].type, FRAME_TYPE_POLL_FOR_MASTER);
    // The poll goes to PS + 1.
    EXPECT_EQ(sent[0].destination, 10);
    EXPECT_EQ(f.node.MasterState, MSTPMasterState::POLL_FOR_MASTER);
}

TEST(MSTPMaster, MaintenancePollWrapsFromNmaxMasterToZero) {
    FakeNode f(3);
    f.node.NS = 5;
    f.node.PS = 127;
    // TokenCount 49 with FrameCount 1 in DONE_WITH_TOKEN: one pass reaches the maintenance poll.
    f.node.TokenCount = 49;
    f.node.FrameCount = 1;
    f.node.MasterState = MSTPMasterState::DONE_WITH_TOKEN;
    f.node.RunPass();
    auto sent = SentFrames(f.line);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, FRAME_TYPE_POLL_FOR_MASTER);
    // 127 + 1 wraps to 0, and PS follows.
    EXPECT_EQ(sent[0].destination, 0);
    EXPECT_EQ(f.node.PS, 0);
}

TEST(MSTPMaster, OneQueuedNpduPerTokenEachToItsStation) {
    FakeNode f(5);
    f.node.NS = 9;
    f.node.TokenCount = 0;  // no maintenance poll in this test
    const Octets a = {1, 0x20}, b = {1, 0x21}, c = {1, 0x22};
    ASSERT_TRUE(f.node.SendPacket(7, a.data(), 2));
    ASSERT_TRUE(f.node.SendPacket(8, b.data(), 2));
    ASSERT_TRUE(f.node.SendPacket(255, c.data(), 2));
    // Each token received sends the next NPDU in queue order, then passes the token to NS 9.
    const std::pair<Octets, uint8_t> expected[] = {{a, 7}, {b, 8}, {c, 255}};
    for (const auto& [npdu, station] : expected) {
        f.line.written.clear();
        // Station 9 passes the token to this node, station 5.
        f.Receive(peer::Encode(FRAME_TYPE_TOKEN, 5, 9));
        RunUntilSent(f, 2, 100);
        auto sent = SentFrames(f.line);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].type, FRAME_TYPE_BACNET_DATA_NOT_EXPECTING_REPLY);
        EXPECT_EQ(sent[0].destination, station);
        EXPECT_EQ(sent[0].data, npdu);
        EXPECT_EQ(sent[1].type, FRAME_TYPE_TOKEN);
        EXPECT_EQ(sent[1].destination, 9);
        // The successor uses the token.
        f.Receive(peer::Encode(FRAME_TYPE_TOKEN, 10, 9));
        // A token from 9 to 10, not addressed to this node, leaves it IDLE.
        EXPECT_EQ(f.node.MasterState, MSTPMasterState::IDLE);
    }
}

TEST(MSTPMaster, FramesReceivedInIdle) {
    struct Case {
        const char* name;
        Octets frame;
        std::vector<uint8_t> replyTypes;  // frames the node answers with, to the sender
        bool delivered;
        // State expected after the passes; every case here stays IDLE.
        MSTPMasterState after;
    } cases[] = {
        {"Poll For Master",
         peer::Encode(1, 5, 2),
         {FRAME_TYPE_REPLY_TO_POLL_FOR_MASTER},
         false,
         MSTPMasterState::IDLE},
        {"broadcast Token", peer::Encode(0, 255, 2), {}, false, MSTPMasterState::IDLE},
        {"data not expecting reply",
         peer::Encode(6, 5, 2, {1, 2, 3}),
         {},
         true,
         MSTPMasterState::IDLE},
        {"broadcast data", peer::Encode(6, 255, 2, {1, 2, 3}), {}, true, MSTPMasterState::IDLE},
        {"Test_Response", peer::Encode(4, 5, 2, {1, 2, 3}), {}, true, MSTPMasterState::IDLE},
        {"data expecting reply",
         peer::Encode(5, 5, 2, {1, 2, 3}),
         {FRAME_TYPE_REPLY_POSTPONED},
         false,
         MSTPMasterState::IDLE},
        {"Test_Request",
         peer::Encode(3, 5, 2, {1}),
         {FRAME_TYPE_REPLY_POSTPONED},
         false,
         MSTPMasterState::IDLE},
        {"Reply To Poll For Master", peer::Encode(2, 5, 2), {}, false, MSTPMasterState::IDLE},
        {"Reply Postponed", peer::Encode(7, 5, 2), {}, false, MSTPMasterState::IDLE},
        {"unknown type 0x20", peer::Encode(0x20, 5, 2), {}, false, MSTPMasterState::IDLE},
        {"broadcast data expecting reply",
         peer::Encode(5, 255, 2, {1, 2, 3}),
         {},
         false,
         MSTPMasterState::IDLE},
        {"broadcast Test_Request", peer::Encode(3, 255, 2, {1}), {}, false, MSTPMasterState::IDLE},
        {"broadcast Poll For Master", peer::Encode(1, 255, 2), {}, false, MSTPMasterState::IDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh node, station 5, per case; every frame comes from station 2.
        FakeNode f(5);
        f.Receive(c.frame);
        // Three passes give any reply time to be written.
        for (int i = 0; i < 3; i++) {
            f.node.RunPass();
        }
        auto sent = SentFrames(f.line);
        ASSERT_EQ(sent.size(), c.replyTypes.size());
        for (size_t i = 0; i < sent.size(); i++) {
            EXPECT_EQ(sent[i].type, c.replyTypes[i]);
            EXPECT_EQ(sent[i].destination, 2);
            EXPECT_EQ(sent[i].source, 5);
        }
        // Delivered data arrives once, together with the sender's station.
        ASSERT_EQ(f.delivered.size(), c.delivered ? 1u : 0u);
        if (c.delivered) {
            EXPECT_EQ(f.delivered[0].first, Octets({1, 2, 3}));
            EXPECT_EQ(f.delivered[0].second, 2);
        }
        EXPECT_EQ(f.node.MasterState, c.after);
        EXPECT_FALSE(f.node.ReceivedValidFrame);  // nothing stays flagged
    }
}

TEST(MSTPMaster, PollForMasterIsAnsweredAfterTheTurnaround) {
    FakeNode f(5);
    Octets poll = peer::Encode(FRAME_TYPE_POLL_FOR_MASTER, 5, 2);
    // All but the last octet first, so the clock reading below marks the moment the frame
    // completed.
    f.Receive(Octets(poll.begin(), poll.end() - 1));
    // The reply is timed from here: 50 bit times at 38400 baud are 50 × 1000 / 38400 ≈ 1.30 ms.
    double received = f.line.now;
    f.Receive({poll.back()});
    RunUntilSent(f, 1, 100);
    auto sent = SentFrames(f.line);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NEAR(sent[0].at - received, 50 * 1000.0 / 38400, 0.01);  // Tturnaround bit times
}

TEST(MSTPMaster, AnAbsurdTurnaroundSettingStillAnswersWithinTheUsageDelay) {
    FakeNode f(5);
    f.node.Tturnaround = 1000000;  // bit times: 26 s at 38400 baud
    Octets poll = peer::Encode(FRAME_TYPE_POLL_FOR_MASTER, 5, 2);
    f.Receive(Octets(poll.begin(), poll.end() - 1));
    double received = f.line.now;
    f.Receive({poll.back()});
    RunUntilSent(f, 1, 100);
    auto sent = SentFrames(f.line);
    ASSERT_EQ(sent.size(), 1u);
    // 15 ms, far below the 26 s the setting would ask for.
    EXPECT_LE(sent[0].at - received, 15);
}

TEST(MSTPMaster, SilentSuccessorGetsTheTokenOnceMoreThenANewSuccessorIsSought) {
    FakeNode f(5);
    f.node.NS = 9;
    f.node.TokenCount = 0;
    // With NS 9, an empty queue and TokenCount 0, the node passes the token straight back to 9.
    f.Receive(peer::Encode(FRAME_TYPE_TOKEN, 5, 9));
    RunUntilSent(f, 1, 50);
    ASSERT_EQ(f.node.MasterState, MSTPMasterState::PASS_TOKEN);
    // Two more frames: the retried token and the poll.
    RunUntilSent(f, 2, 500);
    auto sent = SentFrames(f.line);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].type, FRAME_TYPE_TOKEN);
    EXPECT_EQ(sent[1].destination, 9);
    // The retry comes once the first token has left the line and 100 ms have passed without its
    // use.
    EXPECT_NEAR(sent[1].at - sent[0].at, kShortFrameMs + 100, 0.5);
    EXPECT_TRUE(f.Logged(365));  // RetrySendToken
    EXPECT_EQ(sent[2].type, FRAME_TYPE_POLL_FOR_MASTER);
    EXPECT_EQ(sent[2].destination, 10);
    EXPECT_NEAR(sent[2].at - sent[1].at, kShortFrameMs + 100, 0.5);
    EXPECT_TRUE(f.Logged(366));  // FindNewSuccessor
    // While a new successor is sought, NS holds the node's own station.
    EXPECT_EQ(f.node.NS, 5);
    EXPECT_EQ(f.node.MasterState, MSTPMasterState::POLL_FOR_MASTER);

    // Station 10 answers: it becomes the successor and gets the token.
    f.Receive(peer::Encode(FRAME_TYPE_REPLY_TO_POLL_FOR_MASTER, 5, 10));
    RunUntilSent(f, 1, 50);
    sent = SentFrames(f.line);
    // The replying station becomes NS.
    EXPECT_EQ(f.node.NS, 10);
    EXPECT_EQ(sent.back().type, FRAME_TYPE_TOKEN);
    EXPECT_EQ(sent.back().destination, 10);
    EXPECT_EQ(f.node.MasterState, MSTPMasterState::PASS_TOKEN);
}

TEST(MSTPMaster, PollForMasterLeavesOnUnexpectedFramesAndLineNoise) {
    struct Case {
        const char* name;
        Octets octets;
        // Log identifier to check; 0 skips the check.
        unsigned id;
    } cases[] = {
        {"another station's token", peer::Encode(FRAME_TYPE_TOKEN, 5, 7), 369},
        {"noise octet", {0x13}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeNode f(5);
        f.node.MasterState = MSTPMasterState::POLL_FOR_MASTER;
        f.node.PS = 6;
        f.Receive(c.octets);
        // Either input ends polling at once.
        EXPECT_EQ(f.node.MasterState, MSTPMasterState::IDLE);
        EXPECT_FALSE(f.node.ReceivedValidFrame);
        if (c.id) {
            EXPECT_TRUE(f.Logged(c.id));
        }
    }
}

TEST(MSTPMaster, LostTokenRestartsTheEventCount) {
    FakeNode f(3);
    f.node.EventCount = 40;  // octets seen long ago
    f.RunFor(501);
    ASSERT_EQ(f.node.MasterState, MSTPMasterState::NO_TOKEN);
    // Losing the token zeroes EventCount.
    EXPECT_EQ(f.node.EventCount, 0u);
    RunUntilSent(f, 1, 100);
    EXPECT_FALSE(f.Logged(367));  // no SawFrame from the old octets
    EXPECT_TRUE(f.Logged(368));
}

TEST(MSTPMaster, SilenceBeyondTheTokenSlotStillCreatesAToken) {
    FakeNode f(3);
    f.node.MasterState = MSTPMasterState::NO_TOKEN;
    f.node.SilenceTimer = 900;  // far past 530..540 ms
    // One pass is enough to create the token despite the late start.
    f.node.RunPass();
    auto sent = SentFrames(f.line);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, FRAME_TYPE_POLL_FOR_MASTER);
    EXPECT_EQ(f.node.MasterState, MSTPMasterState::POLL_FOR_MASTER);
}

TEST(MSTPMaster, SawFrameInNoToken) {
    FakeNode f(3);
    f.node.MasterState = MSTPMasterState::NO_TOKEN;
    // Within the wait of the no-token state, a token passed between two other stations arrives.
    f.node.SilenceTimer = 510;
    f.Receive(peer::Encode(FRAME_TYPE_TOKEN, 2, 1));
    EXPECT_TRUE(f.Logged(367));
    EXPECT_EQ(f.node.MasterState, MSTPMasterState::IDLE);
    // Seeing that traffic, the node sends nothing.
    EXPECT_TRUE(f.line.written.empty());
}

TEST(MSTPMaster, StationAndNmaxMasterAreValidatedSoPollingEnds) {
    struct Case {
        int station;
        uint32_t maxMaster;
        bool connects;
        // Nmax_master after ConnectInline: stations above 127 are refused, values above 127 are
        // cut to 127, and values below the station are raised to it (2 with station 5 gives 5).
        uint32_t effectiveMax;
    } cases[] = {
        {5, 127, true, 127},   {128, 127, false, 0}, {255, 127, false, 0},
        {5, 200, true, 127},   {5, 2, true, 5},      {0, 0xFFFFFFFFu, true, 127},
        {127, 127, true, 127}, {0, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.station);
        FakeLine line;
        CMSTPStack node(&line);
        // Log output is discarded.
        node.SetLogSink([](unsigned, const std::string&) {});
        node.Nmax_master = c.maxMaster;
        bool connected = node.ConnectInline([](const uint8_t*, uint16_t, uint8_t) {}, 1, 38400,
                                            static_cast<uint8_t>(c.station));
        EXPECT_EQ(connected, c.connects);
        // bConnected agrees with the return value.
        EXPECT_EQ(node.bConnected.load(), c.connects);
        if (connected) {
            EXPECT_EQ(node.Nmax_master, c.effectiveMax);
        }
    }
}

TEST(MSTPMaster, NothingIsSentToThisStationItself) {
    FakeNode f(5);
    const Octets npdu = {1, 2};
    // Frames addressed to station 5, this node, are dropped before reaching the line.
    f.node.SendFrame(FRAME_TYPE_BACNET_DATA_NOT_EXPECTING_REPLY, 5, npdu.data(), 2);
    f.node.SendFrame(FRAME_TYPE_TOKEN, 5, nullptr, 0);
    EXPECT_TRUE(f.line.written.empty());
    // Station 6 gets its frame: only the node's own address is filtered.
    f.node.SendFrame(FRAME_TYPE_TOKEN, 6, nullptr, 0);
    EXPECT_EQ(f.line.written.size(), 1u);
}

// The timers that wait for another node start when the node's own frames have
// left the line, not when they were handed to the port: at 9600 baud a 499-octet
// NPDU takes 530 ms, and its token must not be repeated before it even left.
TEST(MSTPMaster, TimersStartWhenTheLastOctetHasLeftTheLine) {
    FakeNode f(5);
    f.node.iBaudRate = 9600;
    f.node.NS = 9;
    f.node.TokenCount = 0;
    const Octets npdu(499, 0x33);
    ASSERT_TRUE(f.node.SendPacket(7, npdu.data(), 499));
    f.Receive(peer::Encode(FRAME_TYPE_TOKEN, 5, 9));
    RunUntilSent(f, 3, 2000);
    auto sent = SentFrames(f.line);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].type, FRAME_TYPE_BACNET_DATA_NOT_EXPECTING_REPLY);
    EXPECT_EQ(sent[1].type, FRAME_TYPE_TOKEN);
    EXPECT_EQ(sent[2].type, FRAME_TYPE_TOKEN);  // RetrySendToken
    // Data frame of 8 + 499 + 2 octets plus the token's 8, at 10 bit times each and 9600 baud:
    // 5170 bits ≈ 538.5 ms.
    const double onTheLineMs = (8 + 499 + 2 + 8) * 10 * 1000.0 / 9600;
    // Timed from the start of the data frame; the retry comes 100 ms after the token has left,
    // about 638.5 ms in.
    EXPECT_NEAR(sent[2].at - sent[0].at, onTheLineMs + 100, 1);
}
