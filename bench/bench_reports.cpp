// The report folder for 100 devices of 200 objects with ten properties each:
// the time of CreateReports and the size of what it writes. It works in a
// fresh folder of its own under the current directory and removes it after.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bacnet/device_model.h"
#include "platform/shell_open.h"
#include "reports/reports.h"

namespace fs = std::filesystem;

namespace {

void BuildList(CBACnetDeviceList& list) {
    const uint8_t ip[4] = {198, 51, 100, 2};
    const uint8_t props[10] = {28, 36, 77, 79, 81, 85, 103, 111, 117, 31};
    for (int d = 0; d < 100; d++) {
        CBACnetDevice* pDevice =
            list.AddDevice(1000 + d, 0, NetworkType::kIP, ip, nullptr, nullptr, 0);
        pDevice->SetProperty(77, "Air handler " + std::to_string(d));
        pDevice->SetProperty(70, "Controller & Co <X>");
        for (int e = 0; e < 200; e++) {
            CBACnetElement* pElement = CBACnetDeviceList::AddElement(pDevice, e % 6, e);
            for (uint8_t id : props) {
                pElement->SetProperty(id, id == 85 ? "21.500000" : "Supply air temperature");
            }
        }
    }
}

void BM_CreateReports(benchmark::State& state) {
    SetShellOpenFunction([](const std::string&) {});
    const fs::path home = fs::current_path();
    const fs::path work = fs::temp_directory_path() / ("bench_reports_" + std::to_string(getpid()));
    fs::create_directories(work / "reports");
    fs::current_path(work);
    CBACnetDeviceList list;
    BuildList(list);
    for (auto _ : state) {
        if (!CreateReports(&list)) {
            state.SkipWithError("CreateReports failed");
            break;
        }
    }
    uintmax_t iBytes = 0;
    int iFiles = 0;
    for (const auto& entry : fs::directory_iterator("reports")) {
        iBytes += entry.file_size();
        iFiles++;
    }
    state.counters["total_MB"] = static_cast<double>(iBytes) / 1e6;
    state.counters["files"] = iFiles;
    state.counters["tree_MB"] = static_cast<double>(fs::file_size("reports/tree.htm")) / 1e6;
    if (getenv("OSTREL_BENCH_KEEP")) {
        // Leaves the folder for the browser's load time (bench/report_browser_bench.sh).
        fs::current_path(home);
        fs::remove_all(home / "reports_bench");
        fs::copy(work / "reports", home / "reports_bench");
    }
    fs::current_path(home);
    fs::remove_all(work);
    SetShellOpenFunction(nullptr);
}
BENCHMARK(BM_CreateReports)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
