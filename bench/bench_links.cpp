// Receive-poll throughput: a burst of 10,000 BACnet/IP I-Am frames sent from the
// far side of a veth pair as fast as the kernel takes them, read on this side
// through the capture adapter and handed to the packet processing. Reports the
// NPDUs handed on per second and the number lost. Needs root; everything runs
// inside network namespaces that the benchmark creates and removes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/options.h"
#include "links/link_frames.h"
#include "links/ostrel_engine.h"
#include "testsupport/netns_rig.h"
#include "testsupport/raw_port.h"
#include "testsupport/test_options.h"

namespace {

constexpr int kBurst = 10000;

class CountingEngine : public COstrelEngine {
public:
    void ProcessAddressedPacket(NetworkType, const uint8_t*, int, const uint8_t*, const uint8_t*,
                                const FrameDestination*) override {
        iProcessed++;
    }
    int iProcessed = 0;
};

std::vector<uint8_t> IAmFrame(const CNetnsRig::Side& from, uint32_t iInstance) {
    const uint8_t broadcastMAC[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const uint8_t broadcastIP[4] = {255, 255, 255, 255};
    std::vector<uint8_t> datagram = {0x81, 0x0B, 0x00, 0x14, 0x01, 0x00, 0x10, 0x00, 0xC4, 0x02,
                                     0x00, 0x00, 0x00, 0x22, 0x05, 0xC4, 0x91, 0x03, 0x21, 0x07};
    datagram[10] = static_cast<uint8_t>(iInstance >> 16);
    datagram[11] = static_cast<uint8_t>(iInstance >> 8);
    datagram[12] = static_cast<uint8_t>(iInstance);
    return BuildUDPFrame(broadcastMAC, from.cMACAddress, from.cIPAddress, broadcastIP, 47808, 47808,
                         datagram);
}

void BM_ReceivePollIAmBurst(benchmark::State& state) {
    CNetnsRig rig("bench");
    std::string csError;
    if (!rig.Create(csError)) {
        state.SkipWithError(("network namespaces unavailable: " + csError).c_str());
        return;
    }
    CRawPort far;
    {
        CNetnsScope inB(rig.B().csNamespace);
        if (!inB.Ok()) {
            state.SkipWithError("cannot enter the far side's namespace");
            return;
        }
        if (!far.Open(rig.B().csInterface, csError)) {
            state.SkipWithError(csError.c_str());
            return;
        }
    }
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < kBurst; i++) {
        frames.push_back(IAmFrame(rig.B(), static_cast<uint32_t>(i)));
    }

    CNetnsScope inA(rig.A().csNamespace);
    if (!inA.Ok()) {
        // Never open the links in this machine's own namespace.
        state.SkipWithError("cannot enter the test namespace");
        return;
    }
    ResetOptionsForRigTest(rig.A().csInterface);
    g_Options.bEnabledBACnetIP = true;
    g_Options.bEnabledBACnetEth = true;
    CountingEngine engine;
    engine.OpenBACnetEthernet();
    if (engine.m_pCapture == nullptr) {
        state.SkipWithError("capture adapter did not open");
        return;
    }

    pcap_stat before{};
    pcap_stats(engine.m_pCapture, &before);
    double fTotalSeconds = 0;
    int64_t iTotalHanded = 0;
    int64_t iTotalLost = 0;
    for (auto _ : state) {
        engine.ReceivePackets();
        engine.iProcessed = 0;
        std::atomic<bool> bSent{false};
        auto start = std::chrono::steady_clock::now();
        std::thread sender([&] {
            for (const auto& frame : frames) {
                far.Send(frame);
            }
            bSent = true;
        });
        // Poll as the window's timer would, back to back, until the burst is in or
        // nothing more has come for 200 ms after the last frame left.
        auto lastArrival = std::chrono::steady_clock::now();
        while (engine.iProcessed < kBurst) {
            if (engine.ReceivePackets() > 0) {
                lastArrival = std::chrono::steady_clock::now();
            } else if (bSent && std::chrono::steady_clock::now() - lastArrival >
                                    std::chrono::milliseconds(200)) {
                break;
            }
        }
        auto end = lastArrival;
        sender.join();
        double fSeconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(fSeconds);
        fTotalSeconds += fSeconds;
        iTotalHanded += engine.iProcessed;
        iTotalLost += kBurst - engine.iProcessed;
    }
    state.counters["frames_per_second"] =
        fTotalSeconds > 0 ? static_cast<double>(iTotalHanded) / fTotalSeconds : 0;
    state.counters["lost_per_burst"] =
        static_cast<double>(iTotalLost) / static_cast<double>(state.iterations());
    // Of those, the frames the capture buffer had no room for (the rest never
    // reached the adapter, e.g. dropped by the kernel's input backlog).
    pcap_stat after{};
    pcap_stats(engine.m_pCapture, &after);
    state.counters["capture_dropped_per_burst"] =
        static_cast<double>(after.ps_drop - before.ps_drop) /
        static_cast<double>(state.iterations());
    engine.CloseCapture();
    ResetOptionsAllOff();
}
BENCHMARK(BM_ReceivePollIAmBurst)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// One receive poll with nothing waiting on the adapter: the cost the window's
// timer pays on a quiet line.
void BM_ReceivePollQuiet(benchmark::State& state) {
    CNetnsRig rig("benchq");
    std::string csError;
    if (!rig.Create(csError)) {
        state.SkipWithError(("network namespaces unavailable: " + csError).c_str());
        return;
    }
    CNetnsScope inA(rig.A().csNamespace);
    if (!inA.Ok()) {
        // Never open the links in this machine's own namespace.
        state.SkipWithError("cannot enter the test namespace");
        return;
    }
    ResetOptionsForRigTest(rig.A().csInterface);
    g_Options.bEnabledBACnetEth = true;
    CountingEngine engine;
    engine.OpenBACnetEthernet();
    if (engine.m_pCapture == nullptr) {
        state.SkipWithError("capture adapter did not open");
        return;
    }
    engine.ReceivePackets();  // whatever arrived while opening
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.ReceivePackets());
    }
    engine.CloseCapture();
    ResetOptionsAllOff();
}
BENCHMARK(BM_ReceivePollQuiet)->Unit(benchmark::kMicrosecond);

void BM_ParseCapturedFrame(benchmark::State& state) {
    CNetnsRig::Side side;
    const uint8_t mac[6] = {2, 0, 0, 0, 0, 2};
    const uint8_t ip[4] = {198, 51, 100, 2};
    memcpy(side.cMACAddress, mac, 6);
    memcpy(side.cIPAddress, ip, 4);
    std::vector<uint8_t> frame = IAmFrame(side, 1234);
    for (auto _ : state) {
        CapturedNPDU npdu = ParseCapturedFrame(frame.data(), static_cast<int>(frame.size()),
                                               static_cast<int>(frame.size()), true, true, 47808);
        benchmark::DoNotOptimize(npdu);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseCapturedFrame);

}  // namespace
