// The monitor table:
//  - one poll cycle of 1,000 points x 2 columns against the simulator (needs
//    root: network namespaces of its own), with the pause before each request
//    as the argument; counters: the floor those pauses impose (ms), the cycle
//    over it (%), and the longest gap between two event dispatches (ms);
//  - loading a points-list file of 10,000 points, as the start-up does.
// Run from the source folder (the simulator is tests/sim/sim.js).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/logging.h"
#include "core/options.h"
#include "links/ostrel_engine.h"
#include "monitor/monitor_list.h"
#include "testsupport/netns_rig.h"
#include "testsupport/test_options.h"
#include "ui/tree_window.h"

namespace {

// Points polled per cycle and objects the simulator serves. Each point has two columns, so a cycle
// pauses 2 x kPoints times.
constexpr int kPoints = 1000;
constexpr int kFilePoints = 10000;
// The simulator's address on the far side of the rig; every point targets it.
const uint8_t kSimIP[4] = {198, 51, 100, 2};

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_MonitorPollCycle(benchmark::State& state) {
    // The benchmark argument (0, 10 or 100) is the pause in ms before each request.
    const int iPollDelay = static_cast<int>(state.range(0));
    g_bDebugLogEnabled = false;
    CNetnsRig rig("mbench");
    std::string csError;
    if (!rig.Create(csError)) {
        state.SkipWithError(("network namespaces unavailable: " + csError).c_str());
        return;
    }
    // Per-process path of the file the simulator creates when it is ready. Any stale file is
    // removed first so that it cannot end the wait early.
    const std::string sReady =
        (std::filesystem::temp_directory_path() / ("mbench-" + std::to_string(getpid()))).string();
    unlink(sReady.c_str());
    // Runs the simulator in namespace B as instance 9. If sim is 0 or less, the spawn failed, and
    // both the wait loop and stopSim check for that.
    const pid_t sim =
        SpawnInNamespace(rig.B().csNamespace, {"node", "tests/sim/sim.js", "--instance", "9",
                                               "--objects", "0:" + std::to_string(kPoints),
                                               "--broadcast", "198.51.100.255", "--ready", sReady});
    // Stops and reaps the simulator and removes the ready file; it runs on each exit path after
    // the spawn.
    const auto stopSim = [&] {
        if (sim > 0) {
            kill(sim, SIGTERM);
            waitpid(sim, nullptr, 0);
        }
        unlink(sReady.c_str());
    };
    // Waits up to 1200 x 50 ms = 60 s for the ready file, or not at all if the spawn failed.
    for (int i = 0; sim > 0 && i < 1200 && access(sReady.c_str(), F_OK) != 0; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (access(sReady.c_str(), F_OK) != 0) {
        state.SkipWithError("the simulator did not start (run from the source folder)");
    } else {
        CNetnsScope inA(rig.A().csNamespace);
        if (!inA.Ok()) {
            // Never open the links in this machine's own namespace.
            state.SkipWithError("cannot enter the test namespace");
            stopSim();
            return;
        }
        ResetOptionsForRigTest(rig.A().csInterface);
        // The poll reads these shared options: a 2 s answer timeout, the awaited invoke ID reset
        // to 0xFF, only BACnet/IP on, and the pause under test.
        g_Options.lResponseTimeOut = 2000;
        g_Options.cAwaitedInvokeID = 0xFF;
        g_Options.bEnabledBACnetIP = true;
        g_Options.iPollDelay = iPollDelay;
        COstrelEngine engine;
        engine.m_bPumpPauses = true;  // as the main window does
        CTreeEngineWindow window(engine);
        engine.OnSelectNetworkDevice();
        if (engine.m_pCapture == nullptr) {
            state.SkipWithError("the links did not open");
        }
        // The table uses the engine's invoke table. It gets one row per point, with the last
        // argument running from 1 to kPoints.
        CMonitorList table(&engine.m_InvokeTable);
        for (int i = 1; i <= kPoints; i++) {
            table.AddPoint(9, 0, NetworkType::kIP, kSimIP, nullptr, nullptr, 0, 0, i);
        }
        // Reset to nullptr before the table goes out of scope, so the window never keeps a pointer
        // to a destroyed table.
        window.m_pVisibleMonitor = &table;
        Clock::time_point last;
        double fLongestGap = 0;
        // Called at each yield. It keeps the largest interval since the previous yield, or since
        // the cycle's start for the first one.
        window.m_OnYield = [&] {
            const Clock::time_point now = Clock::now();
            fLongestGap = std::max(fLongestGap, Ms(now - last));
            last = now;
        };
        double fCycleMs = 0;
        for (auto _ : state) {
            // Gap timing restarts each iteration, so the first gap is measured from the start of
            // the cycle.
            last = Clock::now();
            fLongestGap = 0;
            const Clock::time_point start = Clock::now();
            engine.PollMonitorList();
            fCycleMs = Ms(Clock::now() - start);
        }
        // Two requests per point, each after the pause. Argument 10 gives 2 x 1000 x 10 = 20,000
        // ms.
        const double fFloor = 2.0 * kPoints * iPollDelay;
        state.counters["cycle_ms"] = fCycleMs;
        state.counters["floor_ms"] = fFloor;
        state.counters["over_floor_ms"] = fCycleMs - fFloor;
        state.counters["longest_gap_ms"] = fLongestGap;
        // Counts the rows whose cell in column kMonitorFixedColumns + 1 holds something other than
        // No-Data.
        state.counters["filled_cells"] = [&] {
            int n = 0;
            for (size_t r = 0; r < table.RowCount(); r++) {
                n += table.CellText(r, kMonitorFixedColumns + 1) != "No-Data";
            }
            return n;
        }();
        window.m_pVisibleMonitor = nullptr;
    }
    stopSim();
}
BENCHMARK(BM_MonitorPollCycle)
    ->Arg(0)
    ->Arg(10)
    ->Arg(100)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_LoadPointsList10000(benchmark::State& state) {
    g_bDebugLogEnabled = false;
    const std::string sPath =
        (std::filesystem::temp_directory_path() / ("points-" + std::to_string(getpid()) + ".xml"))
            .string();
    {
        CMonitorList table;
        for (int i = 0; i < kFilePoints; i++) {
            // Addresses are 10.0.x.y with x = i / 250 and y = i % 250, so all 10,000 are distinct.
            // For example, i = 9999 gives 10.0.39.249.
            const uint8_t ip[4] = {10, 0, static_cast<uint8_t>(i / 250),
                                   static_cast<uint8_t>(i % 250)};
            table.AddPoint(i / 10, 0, NetworkType::kIP, ip, nullptr, nullptr, 0, i % 5, i);
        }
        // Written once, outside the timed loop; the inner scope frees this table before timing
        // starts.
        table.SaveMonitorList(sPath);
    }
    for (auto _ : state) {
        CMonitorList table;
        // Each iteration loads into a fresh table. A failed load or a row count other than
        // kFilePoints stops the run.
        if (!table.LoadMonitorList(sPath, true) || table.RowCount() != kFilePoints) {
            state.SkipWithError("the file did not load");
            break;
        }
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(sPath));
    // Removed only after its size is read for the counter.
    unlink(sPath.c_str());
}
BENCHMARK(BM_LoadPointsList10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
