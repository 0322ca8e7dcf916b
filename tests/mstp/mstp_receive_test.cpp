// The receive-frame machine, driven octet by octet on a fake line.
#include <gtest/gtest.h>

#include "links/mstp_frame.h"
#include "testsupport/fake_line.h"
#include "testsupport/mstp_peer.h"

using Octets = std::vector<uint8_t>;

namespace {

// Feeds octets one per receive step, without the master-node machine.
void ReceiveOnly(FakeNode& f, const Octets& octets) {
    for (uint8_t octet : octets) {
        f.line.Feed({octet});
        f.node.PollReceive();
    }
}

// A header with its check sequence that announces length data octets.
Octets HeaderOnly(uint8_t type, uint8_t destination, uint8_t source, uint16_t length) {
    Octets header = peer::Encode(type, destination, source);
    header[5] = static_cast<uint8_t>(length >> 8);
    header[6] = static_cast<uint8_t>(length & 0xFF);
    uint8_t crc = 0xFF;
    for (int i = 2; i < 7; i++) {
        crc = peer::HeaderCrcBitwise(crc, header[i]);
    }
    header[7] = static_cast<uint8_t>(~crc);
    return header;
}

Octets Concat(Octets a, const Octets& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(MSTPReceive, TokenIsValidOnlyAfterItsEighthOctet) {
    FakeNode f(5);
    const Octets token = {0x55, 0xFF, 0x00, 0x05, 0x03, 0x00, 0x00, 0xFA};
    for (size_t i = 0; i < token.size(); i++) {
        EXPECT_FALSE(f.node.ReceivedValidFrame) << "after octet " << i;
        ReceiveOnly(f, {token[i]});
    }
    EXPECT_TRUE(f.node.ReceivedValidFrame);
    EXPECT_EQ(f.node.FrameType, 0);
    EXPECT_EQ(f.node.DestinationAddress, 5);
    EXPECT_EQ(f.node.SourceAddress, 3);
    EXPECT_EQ(f.node.DataLength, 0);
    EXPECT_EQ(f.node.EventCount, 8u);
    EXPECT_EQ(f.node.ReceiveState, MSTPReceiveState::IDLE);
}

TEST(MSTPReceive, EveryShorterPrefixOfADataFrameGivesNoFrame) {
    const Octets frame = peer::Encode(6, 5, 9, {1, 2, 3, 4, 5, 6, 7});
    for (size_t cut = 0; cut < frame.size(); cut++) {
        FakeNode f(5);
        ReceiveOnly(f, Octets(frame.begin(), frame.begin() + static_cast<long>(cut)));
        EXPECT_FALSE(f.node.ReceivedValidFrame) << cut;
        EXPECT_FALSE(f.node.ReceivedInvalidFrame) << cut;
    }
}

TEST(MSTPReceive, FramesAndFaults) {
    Octets badHeader = {0x55, 0xFF, 0x00, 0x05, 0x03, 0x00, 0x00, 0xFB};
    Octets badData = peer::Encode(6, 5, 3, {0x10, 0x20, 0x30});
    badData[9] ^= 0x01;
    const Octets noise = {0x00, 0x03, 0x0A, 0x0D, 0x11, 0x13, 0x7F, 0xFF};
    Octets big(300);
    for (size_t i = 0; i < big.size(); i++) {
        big[i] = static_cast<uint8_t>(i * 7);
    }
    // A frame too long for the node: its data, a frame for this station inside,
    // is skipped whole.
    Octets tooLong = HeaderOnly(6, 5, 3, 511);
    Octets inside = peer::Encode(6, 5, 3, {1, 2, 3});
    Octets tooLongData(513, 0x00);
    std::copy(inside.begin(), inside.end(), tooLongData.begin() + 100);
    tooLong = Concat(tooLong, tooLongData);
    struct Case {
        const char* name;
        Octets octets;
        bool valid;
        uint16_t length;
        std::vector<unsigned> ids;       // numbered messages, in order
        std::vector<std::string> texts;  // fixed texts that must appear
    } cases[] = {
        {"bad header CRC",
         badHeader,
         false,
         0,
         {354},
         {"BadCRC, HeaderCRC=[", "Source=[0x03] Dest=[0x05]"}},
        {"bad data CRC", badData, false, 3, {354}, {"MSTP.BadCRC, DataCRC=["}},
        {"frame for station 7", peer::Encode(0, 7, 3), false, 0, {}, {}},
        {"data frame for station 7", peer::Encode(6, 7, 3, {1, 2, 3}), false, 3, {}, {}},
        {"511 data octets, a frame inside them", tooLong, false, 511, {358, 354}, {}},
        {"repeated preamble",
         Concat({0x55}, peer::Encode(0, 5, 3)),
         true,
         0,
         {},
         {"MSTP.RepeatedPreamble1, DataRegister=[55]"}},
        {"not a preamble", {0x55, 0x01}, false, 0, {357}, {}},
        {"noise, then a frame", Concat(noise, peer::Encode(6, 5, 3, {9})), true, 1, {}, {}},
        {"300 data octets", peer::Encode(6, 5, 3, big), true, 300, {}, {}},
        {"broadcast", peer::Encode(6, 255, 3, {7}), true, 1, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeNode f(5);
        ReceiveOnly(f, c.octets);
        EXPECT_EQ(f.node.ReceivedValidFrame, c.valid);
        EXPECT_FALSE(f.node.ReceivedInvalidFrame);  // reported and cleared in the step
        EXPECT_EQ(f.node.DataLength, c.length);
        EXPECT_EQ(f.node.ReceiveState, MSTPReceiveState::IDLE);
        std::vector<unsigned> ids;
        for (const auto& entry : f.log) {
            if (entry.first != 0) {
                ids.push_back(entry.first);
            }
        }
        EXPECT_EQ(ids, c.ids);
        for (const std::string& text : c.texts) {
            EXPECT_TRUE(f.LoggedText(text)) << text;
        }
    }
}

TEST(MSTPReceive, DataOctetsCrossUnchanged) {
    FakeNode f(5);
    const Octets data = {0x00, 0x03, 0x0A, 0x0D, 0x11, 0x13, 0x7F, 0xFF, 0x55, 0xFF};
    ReceiveOnly(f, peer::Encode(6, 5, 3, data));
    ASSERT_TRUE(f.node.ReceivedValidFrame);
    EXPECT_EQ(Octets(f.node.InputBuffer, f.node.InputBuffer + f.node.DataLength), data);
}

TEST(MSTPReceive, NoiseIsNotCountedAsLineActivity) {
    FakeNode f(5);
    ReceiveOnly(f, {0x00, 0x03, 0x0A, 0x0D, 0x11, 0x13, 0x7F, 0xFF});
    EXPECT_EQ(f.node.EventCount, 0u);
    EXPECT_EQ(f.node.ReceiveState, MSTPReceiveState::IDLE);
}

TEST(MSTPReceive, AnOctetThatWasNotReadIsNotActedOn) {
    // A line that claims an octet but delivers none.
    struct Liar : FakeLine {
        int BytesWaiting() override { return 1; }
        int ReadData(uint8_t*, int) override { return 0; }
    } line;
    CMSTPStack node(&line);
    node.SetLogSink([](unsigned, const std::string&) {});
    ASSERT_TRUE(node.ConnectInline([](const uint8_t*, uint16_t, uint8_t) {}, 1, 38400, 5));
    node.ReceiveState = MSTPReceiveState::PREAMBLE;
    for (int i = 0; i < 3; i++) {
        node.PollReceive();
    }
    EXPECT_EQ(node.ReceiveState, MSTPReceiveState::PREAMBLE);
    EXPECT_EQ(node.EventCount, 0u);
}

// A frame whose octets stop arriving is given up once the line has been silent
// for Tframe_abort, so that its remains do not swallow the next frame.
TEST(MSTPReceive, AFrameThatStopsArrivingIsGivenUpAfterTframeAbort) {
    const Octets token = peer::Encode(FRAME_TYPE_TOKEN, 5, 3);
    const Octets data = peer::Encode(FRAME_TYPE_BACNET_DATA_NOT_EXPECTING_REPLY, 5, 3, {1, 2, 3});
    const Octets other = peer::Encode(FRAME_TYPE_BACNET_DATA_NOT_EXPECTING_REPLY, 7, 3, {1, 2, 3});
    struct Case {
        const char* name;
        Octets partial;
        double gapMs;
        bool abandoned;
    } cases[] = {
        {"preamble", {0x55}, 150, false},
        {"header", Octets(token.begin(), token.begin() + 4), 150, true},
        {"data", Octets(data.begin(), data.begin() + 10), 150, true},
        {"another station's data", Octets(other.begin(), other.begin() + 10), 150, false},
        {"header, short pause", Octets(token.begin(), token.begin() + 4), 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeNode f(5);
        f.Receive(c.partial);
        f.RunFor(c.gapMs);
        if (c.gapMs > f.node.Tframe_abort) {
            EXPECT_EQ(f.node.ReceiveState, MSTPReceiveState::IDLE);
            EXPECT_EQ(f.Logged(354), c.abandoned);
            // The next frame is received whole.
            ReceiveOnly(f, token);
            EXPECT_TRUE(f.node.ReceivedValidFrame);
            EXPECT_EQ(f.node.FrameType, FRAME_TYPE_TOKEN);
            EXPECT_EQ(f.node.SourceAddress, 3);
        } else {
            // A pause shorter than Tframe_abort leaves the frame going on.
            EXPECT_NE(f.node.ReceiveState, MSTPReceiveState::IDLE);
            ReceiveOnly(f,
                        Octets(token.begin() + static_cast<long>(c.partial.size()), token.end()));
            EXPECT_TRUE(f.node.ReceivedValidFrame);
            EXPECT_FALSE(f.Logged(354));
        }
    }
}

// The data of a frame for another station is skipped whole: a frame inside it,
// here a token for this station, is not taken for one on the line.
TEST(MSTPReceive, DataOfAFrameForAnotherStationIsSkipped) {
    const Octets inner = peer::Encode(FRAME_TYPE_TOKEN, 5, 3);
    FakeNode f(5);
    f.Receive(peer::Encode(FRAME_TYPE_BACNET_DATA_NOT_EXPECTING_REPLY, 7, 3, inner));
    EXPECT_EQ(f.node.ReceiveState, MSTPReceiveState::IDLE);
    EXPECT_EQ(f.node.MasterState, MSTPMasterState::IDLE);
    EXPECT_FALSE(f.node.ReceivedValidFrame);
    EXPECT_TRUE(f.log.empty());
    // The frame that follows is received.
    f.Receive(inner);
    EXPECT_EQ(f.node.MasterState, MSTPMasterState::USE_TOKEN);
}

// Devices answer reads of more than 501 octets with extended frames: data
// COBS-encoded with a CRC-32K, up to the 1476 octets our requests advertise.
TEST(MSTPReceive, ExtendedFramesAreDecodedAndChecked) {
    auto pattern = [](size_t size, bool zeros) {
        Octets data(size);
        for (size_t i = 0; i < size; i++) {
            data[i] = static_cast<uint8_t>(zeros ? i * 7 : 1 + i % 255);
        }
        return data;
    };
    const Octets withZeros = pattern(502, true);
    const Octets largest = pattern(1476, false);
    const Octets twoFullBlocks(508, 0x55);
    Octets badCRC = peer::EncodeExtended(33, 5, 3, withZeros);
    badCRC[20] ^= 0x01;
    Octets broken = peer::EncodeExtended(33, 5, 3, withZeros);
    broken[8] = 0x55;  // code 0 after the mask
    struct Case {
        const char* name;
        Octets octets;
        Octets npdu;  // delivered NPDU, empty when none
        std::vector<unsigned> ids;
    } cases[] = {
        {"502 octets with zeros", peer::EncodeExtended(33, 5, 3, withZeros), withZeros, {}},
        {"1476 octets", peer::EncodeExtended(33, 5, 3, largest), largest, {}},
        {"two full blocks", peer::EncodeExtended(33, 5, 3, twoFullBlocks), twoFullBlocks, {}},
        {"broadcast, 20 octets",
         peer::EncodeExtended(33, 255, 3, pattern(20, true)),
         pattern(20, true),
         {}},
        {"check fails", badCRC, {}, {354}},
        {"encoding broken", broken, {}, {354}},
        {"1477 octets", peer::EncodeExtended(33, 5, 3, pattern(1477, false)), {}, {358, 354}},
        {"for station 7", peer::EncodeExtended(33, 7, 3, largest), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeNode f(5);
        f.Receive(Concat(c.octets, peer::Encode(0, 9, 3)));  // a token between others follows
        if (c.npdu.empty()) {
            EXPECT_TRUE(f.delivered.empty());
        } else {
            ASSERT_EQ(f.delivered.size(), 1u);
            EXPECT_EQ(f.delivered[0].first, c.npdu);
            EXPECT_EQ(f.delivered[0].second, 3);
        }
        EXPECT_EQ(f.node.ReceiveState, MSTPReceiveState::IDLE);
        std::vector<unsigned> ids;
        for (const auto& entry : f.log) {
            if (entry.first == 354 || entry.first == 358) {
                ids.push_back(entry.first);
            }
        }
        EXPECT_EQ(ids, c.ids);
    }
}

// A USB adapter delivers what arrived while the worker slept in one burst: a
// burst of more than 510 octets is read in the pass, not taken as a backlog.
TEST(MSTPReceive, ABurstLongerThanABacklogIsReadInOnePass) {
    FakeNode f(5);
    Octets large(1200);
    for (size_t i = 0; i < large.size(); i++) {
        large[i] = static_cast<uint8_t>(i * 13);
    }
    f.line.Feed(
        Concat(Concat(peer::Encode(6, 5, 3, {1, 2, 3}), peer::EncodeExtended(33, 5, 4, large)),
               peer::Encode(6, 5, 3, {4, 5})));
    f.node.RunPass();
    EXPECT_TRUE(f.line.input.empty());
    EXPECT_EQ(f.node.iReconnectCount, 0);
    EXPECT_FALSE(f.Logged(349));
    ASSERT_EQ(f.delivered.size(), 3u);
    EXPECT_EQ(f.delivered[0].first, Octets({1, 2, 3}));
    EXPECT_EQ(f.delivered[1].first, large);
    EXPECT_EQ(f.delivered[2].first, Octets({4, 5}));
}
