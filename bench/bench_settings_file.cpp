// Loading a settings.ini of 80,000 keys (about 800 KB, under the 1 MiB limit):
// the INI document alone, and the options' whole load, which also looks up
// every key it knows and the flag keys.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/ini_document.h"
#include "core/logging.h"
#include "core/options.h"

namespace {

void DropLogEntry(LogFile, const std::string&) {}

// A fresh folder holding settings.ini with the given number of keys; the
// current directory moves there, as the options read settings.ini from it.
class SettingsFolder {
public:
    explicit SettingsFolder(int keys) {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench_settings_XXXXXX");
        m_folder = mkdtemp(pattern.data());
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder);
        std::ofstream out("settings.ini", std::ios::binary);
        out << "[Ostrel]\r\n";
        for (int i = 0; i < keys; ++i) {
            out << "k" << i << "=1\r\n";
        }
        out << "bacnet_port=47809\r\n";
    }
    ~SettingsFolder() {
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_folder);
    }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_previous;
};

void BM_IniDocumentLoad(benchmark::State& state) {
    SettingsFolder folder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CIniDocument ini("settings.ini");
        if (!ini.Load() || ini.GetInt("Ostrel", "bacnet_port", 0) != 47809) {
            state.SkipWithError("the file did not load");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IniDocumentLoad)->Arg(80000)->Unit(benchmark::kMillisecond);

void BM_OptionsLoad(benchmark::State& state) {
    SetLogFileSink(DropLogEntry);
    SettingsFolder folder(static_cast<int>(state.range(0)));
    COptions* options = new COptions;
    for (auto _ : state) {
        if (!options->Load() || options->bacnet_port != 47809) {
            state.SkipWithError("the options did not load");
            break;
        }
    }
    delete options;
    SetLogFileSink(nullptr);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OptionsLoad)->Arg(80000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
