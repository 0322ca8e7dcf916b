// Fixture of the end-to-end link tests: a namespace pair from the rig, the test's
// thread inside side A, an engine that records what it hands to the packet
// processing, a window that records timers and FYI boxes, and a raw port on side B.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/options.h"
#include "links/ostrel_engine.h"
#include "testsupport/netns_rig.h"
#include "testsupport/raw_port.h"
#include "testsupport/test_options.h"

using Bytes = std::vector<uint8_t>;

inline const Bytes kWhoIs = {0x01, 0x20, 0xFF, 0xFF, 0x00, 0xFF, 0x10, 0x08};
inline const Bytes kIAm = {0x01, 0x00, 0x10, 0x00, 0xC4, 0x02, 0x00, 0x04,
                           0xD2, 0x22, 0x05, 0xC4, 0x91, 0x03, 0x21, 0x07};

// The parts one after the other (resize and copy: g++ 12 warns wrongly about insert).
inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        size_t at = all.size();
        all.resize(at + part.size());
        std::copy(part.begin(), part.end(), all.begin() + static_cast<long>(at));
    }
    return all;
}

struct ProcessedPacket {
    NetworkType iNetworkType;
    Bytes npdu;
    Bytes sourceIP;  // empty when none was given
    Bytes sourceMAC;
};

class RecordingWindow : public IEngineWindow {
public:
    void YieldToUI() override {
        iYields++;
        if (onYield) {
            onYield();
        }
    }
    int LockingFYIMessageBox(int iMessageID, bool bForced) override {
        fyi.push_back({iMessageID, bForced});
        return 1;
    }
    int ShowFYIBox(const FYIBoxRequest& request) override {
        boxes.push_back(request);
        return iBoxAnswer;
    }
    void OpenSettings(int iPage) override { settingsPages.push_back(iPage); }
    void SetTimer(int iTimerID, int iPeriodMs) override {
        timers.push_back({iTimerID, iPeriodMs});
        running.insert(iTimerID);
    }
    void KillTimer(int iTimerID) override {
        killed.push_back(iTimerID);
        running.erase(iTimerID);
    }

    int iYields = 0;
    std::function<void()> onYield;
    std::vector<std::pair<int, bool>> fyi;
    std::vector<FYIBoxRequest> boxes;
    int iBoxAnswer = 0;
    std::vector<int> settingsPages;
    std::vector<std::pair<int, int>> timers;
    std::vector<int> killed;
    std::set<int> running;  // timers set and not killed since
};

class RecordingEngine : public COstrelEngine {
public:
    void ProcessAddressedPacket(NetworkType iNetworkType, const uint8_t* pNPDU, int iLength,
                                const uint8_t* pSourceIP, const uint8_t* pSourceMAC,
                                const FrameDestination*) override {
        ProcessedPacket packet{iNetworkType, Bytes(pNPDU, pNPDU + iLength),
                               pSourceIP ? Bytes(pSourceIP, pSourceIP + 4) : Bytes(),
                               pSourceMAC ? Bytes(pSourceMAC, pSourceMAC + 6) : Bytes()};
        packets.push_back(packet);
        if (onPacket) {
            onPacket();
        }
    }
    // The send path's pauses are recorded, not slept.
    void SleepMs(int iMilliseconds) override { pauses.push_back(iMilliseconds); }
    std::vector<ProcessedPacket> packets;
    std::function<void()> onPacket;
    std::vector<int> pauses;
};

class LinksNetnsTest : public testing::Test {
protected:
    void SetUp() override {
        OSTREL_REQUIRE_NETNS(rig);
        {
            CNetnsScope inB(rig.B().csNamespace);
            ASSERT_TRUE(inB.Ok());
            std::string csError;
            ASSERT_TRUE(far.Open(rig.B().csInterface, csError)) << csError;
        }
        inA = std::make_unique<CNetnsScope>(rig.A().csNamespace);
        ASSERT_TRUE(inA->Ok());
        ResetOptionsForRigTest(rig.A().csInterface);
        g_Options.bEnabledBACnetIP = true;
        g_Options.bEnabledBACnetEth = true;
        engine = std::make_unique<RecordingEngine>();
        engine->AttachWindow(&window);
    }
    void TearDown() override {
        engine.reset();
        inA.reset();
        ResetOptionsAllOff();
    }

    // Polls until iWanted packets were handed on, at most 20 s.
    void PollFor(size_t iWanted) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (engine->packets.size() < iWanted && std::chrono::steady_clock::now() < deadline) {
            engine->ReceivePackets();
            usleep(1000);
        }
    }
    // Frames that arrived on side B and satisfy the predicate.
    std::vector<Bytes> FarFrames(const std::function<bool(const Bytes&)>& keep,
                                 int iQuietMs = 300) {
        std::vector<Bytes> kept;
        for (const Bytes& frame : far.ReceiveAll(iQuietMs)) {
            if (keep(frame)) {
                kept.push_back(frame);
            }
        }
        return kept;
    }

    CNetnsRig rig{"links"};
    CRawPort far;
    std::unique_ptr<CNetnsScope> inA;
    RecordingWindow window;
    std::unique_ptr<RecordingEngine> engine;
};

// The debug log of the test's working folder (shared by the tests that run there).
inline std::string ReadDebugLog() {
    std::ifstream file("Debuglog.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline bool IsBACnetIPFrame(const Bytes& f) {
    return f.size() >= 42 && f[12] == 0x08 && f[13] == 0x00 && f[23] == 17 && f[36] == 0xBA &&
           f[37] == 0xC0;
}
inline bool IsLLCFrame(const Bytes& f) {
    return f.size() >= 17 && ((f[12] << 8) | f[13]) <= 1500 && f[14] == 0x82 && f[15] == 0x82;
}
