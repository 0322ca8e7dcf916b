// Fixture of the engine's end-to-end tests: a namespace pair from the rig, the
// simulator on side B with one address per device, the engine with its real
// links on side A, and the device tree in memory.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/options.h"
#include "links/ostrel_engine.h"
#include "testsupport/netns_rig.h"
#include "testsupport/test_options.h"
#include "ui/tree_window.h"

// One datagram the simulator logged.
struct SimDatagram {
    bool bReceived;
    std::string sFrom;
    std::string sHex;  // the whole BVLC datagram
    long long iTime;   // ms since the epoch
};

// One wait for an answer, on the clock the engine's time-out counts.
struct EngineWait {
    uint8_t cInvokeID;
    int64_t iStartNs;
    int64_t iEndNs;
    bool bAnswered;
};

// The engine with its real links; a hook runs after each of its pauses, and
// every wait for an answer is recorded.
class CSimEngine : public COstrelEngine {
public:
    void SleepMs(int iMilliseconds) override {
        COstrelEngine::SleepMs(iMilliseconds);
        if (AfterSleep) {
            AfterSleep(iMilliseconds);
        }
    }
    bool WaitForResponce(uint8_t cInvokeID) override {
        const int64_t iStartNs = ReadClockNs();
        const bool bAnswered = COstrelEngine::WaitForResponce(cInvokeID);
        m_Waits.push_back({cInvokeID, iStartNs, ReadClockNs(), bAnswered});
        return bAnswered;
    }
    std::function<void(int)> AfterSleep;
    std::vector<EngineWait> m_Waits;
};

class SimTest : public testing::Test {
protected:
    void SetUp() override {
        OSTREL_REQUIRE_NETNS(rig);
        // Side B carries one address per simulated device: .2 to .6.
        for (int i = 3; i <= 6; i++) {
            ASSERT_TRUE(
                RunInNamespace(rig.B().csNamespace,
                               {"ip", "addr", "add", "198.51.100." + std::to_string(i) + "/24",
                                "dev", rig.B().csInterface}));
        }
        inA = std::make_unique<CNetnsScope>(rig.A().csNamespace);
        ASSERT_TRUE(inA->Ok());
        ResetOptionsForRigTest(rig.A().csInterface);
        g_Options.lResponseTimeOut = 2000;
        g_Options.bEnabledBACnetIP = true;
        g_Options.GeneralSettingsRefresh_bRefreshDevices = true;
        g_Options.cAwaitedInvokeID = 0xFF;
        sLog = std::string("sim-") + std::to_string(getpid()) + ".log";
        unlink(sLog.c_str());
    }

    void TearDown() override {
        StopSim();
        window.reset();
        engine.reset();
        inA.reset();
        ResetOptionsAllOff();
    }

    // Starts the simulator with the devices (a JSON array) and waits until it listens.
    void StartSim(const std::string& sDevices) {
        std::string sConfig = std::string("sim-") + std::to_string(getpid()) + ".json";
        std::string sReady = std::string("sim-") + std::to_string(getpid()) + ".ready";
        unlink(sReady.c_str());
        std::ofstream(sConfig) << "{\"broadcast\": \"198.51.100.255\", \"devices\": " << sDevices
                               << "}";
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        std::string sDir = cwd;
        simPid = SpawnInNamespace(
            rig.B().csNamespace,
            {"node", OSTREL_SOURCE_DIR "/tests/sim/sim.js", "--config", sDir + "/" + sConfig,
             "--log", sDir + "/" + sLog, "--ready", sDir + "/" + sReady});
        ASSERT_GT(simPid, 0);
        // Node starts slowly on a loaded machine: up to 60 s.
        for (int i = 0; i < 1200 && access(sReady.c_str(), F_OK) != 0; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_EQ(access(sReady.c_str(), F_OK), 0) << "the simulator did not start";
        iSimDevices = 0;
        for (size_t at = sDevices.find("\"address\""); at != std::string::npos;
             at = sDevices.find("\"address\"", at + 1)) {
            iSimDevices++;
        }
    }

    void StopSim() {
        if (simPid > 0) {
            kill(simPid, SIGTERM);
            waitpid(simPid, nullptr, 0);
            simPid = -1;
        }
    }

    // Signals the simulator and waits until it has acted on the signal.
    void SignalSim(int iSignal) {
        const std::string sAck = std::string("sim-") + std::to_string(getpid()) + ".json.ack";
        auto Acks = [&] {
            std::ifstream in(sAck);
            return std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(),
                              '\n');
        };
        const auto iBefore = Acks();
        ASSERT_EQ(kill(simPid, iSignal), 0);
        for (int i = 0; i < 3000 && Acks() == iBefore; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GT(Acks(), iBefore) << "the simulator did not act on signal " << iSignal;
    }

    // The engine with its links open on side A, and the tree.
    void OpenLinks() {
        auto pEngine = std::make_unique<CSimEngine>();
        // The pause after the Who-Is lasts until every simulated device has
        // sent its I-Am (as it would on an idle machine), so that a loaded one
        // does not lose devices: the requests on the wire are the same.
        pEngine->AfterSleep = [this](int iMilliseconds) {
            if (iMilliseconds != 500 || bIAmsAwaited) {
                return;
            }
            bIAmsAwaited = true;
            for (int i = 0; i < 200 && SentIAms() < iSimDevices; i++) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        };
        simEngine = pEngine.get();
        engine = std::move(pEngine);
        window = std::make_unique<CTreeEngineWindow>(*engine);
        engine->OnSelectNetworkDevice();
        ASSERT_NE(engine->m_pCapture, nullptr);
    }

    // I-Am datagrams the simulator has sent so far.
    int SentIAms() const {
        std::ifstream in(sLog);
        std::string line;
        int iCount = 0;
        while (std::getline(in, line)) {
            if (line.find("\"dir\":\"tx\"") != std::string::npos &&
                line.find("01001000c402") != std::string::npos) {
                iCount++;
            }
        }
        return iCount;
    }

    // What the simulator received from the engine and sent, in order.
    std::vector<SimDatagram> SimLog() const {
        // The simulator writes its log asynchronously: let the last lines land.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::vector<SimDatagram> out;
        std::ifstream in(sLog);
        std::string line;
        while (std::getline(in, line)) {
            SimDatagram d;
            d.bReceived = line.find("\"dir\":\"rx\"") != std::string::npos;
            d.sFrom = Field(line, d.bReceived ? "from" : "at");
            d.sHex = Field(line, "hex");
            d.iTime = std::stoll(line.substr(line.find("\"t\":") + 4));
            out.push_back(d);
        }
        return out;
    }

    // NPDUs (hex, without the BVLC header) the engine sent to the simulator.
    std::vector<std::string> Requests() const {
        std::vector<std::string> out;
        for (const SimDatagram& d : SimLog()) {
            if (d.bReceived && d.sFrom == "198.51.100.1" && d.sHex.size() > 8) {
                out.push_back(d.sHex.substr(8));
            }
        }
        return out;
    }

    static std::string Field(const std::string& line, const std::string& name) {
        std::string key = "\"" + name + "\":\"";
        size_t at = line.find(key);
        if (at == std::string::npos) {
            return "";
        }
        at += key.size();
        return line.substr(at, line.find('"', at) - at);
    }

    CNetnsRig rig{"eng"};
    std::unique_ptr<CNetnsScope> inA;
    std::unique_ptr<COstrelEngine> engine;
    CSimEngine* simEngine = nullptr;  // the engine OpenLinks made
    std::unique_ptr<CTreeEngineWindow> window;
    pid_t simPid = -1;
    int iSimDevices = 0;        // devices configured, each with its own "address"
    bool bIAmsAwaited = false;  // only the first refresh's Who-Is pause waits
    std::string sLog;
};
