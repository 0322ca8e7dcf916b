// The Settings command's speed, under xvfb-run: from the command to the painted
// sheet, and from the command on the Network page to its adapter list filled
// with 100 interfaces (veth pairs in a network namespace of the benchmark's
// own; needs root). Each iteration copies the options in, builds the sheet,
// runs it and closes it at the moment measured.
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/listctrl.h>

#include <chrono>
#include <memory>
#include <string>

#include "core/options.h"
#include "testsupport/netns_rig.h"
#include "ui/settings_pages_ui.h"
#include "ui/settings_sheet_ui.h"

namespace {

class CNoHost : public ISettingsHost {
public:
    void OpenMSTP(const MSTPLinkValues&) override {}
    void OpenBACnetEthernet(const EthernetLinkValues&) override {}
    void OpenBACnetIP(const IPLinkValues&) override {}
    void CloseEthernetLinks() override {}
    void SetUpdateTimer(int32_t) override {}
    void SetDebugLogEnabled(bool) override {}
    void UpdateGlobalFYINotes() override {}
    int ShowFYIBox(const FYIBoxRequest&) override { return 0; }
};

using Clock = std::chrono::steady_clock;

// Runs the sheet on the page until done(sheet, painted) holds at a paint of the
// page or an idle time; returns the seconds from the command to that moment.
template <typename Done>
double TimeSheet(SettingsPage page, Done done) {
    CNoHost host;
    const Clock::time_point start = Clock::now();
    SettingsValues values = CopySettingsIn(g_Options);
    CSettingsSheet sheet(nullptr, values, g_Options, host, page);
    Clock::time_point end = start;
    bool bEnded = false;
    bool bPainted = false;
    auto check = [&] {
        if (!bEnded && done(sheet, bPainted)) {
            bEnded = true;
            end = Clock::now();
            sheet.CallAfter([&sheet] { sheet.EndModal(wxID_CANCEL); });
        }
    };
    sheet.GetPage(page)->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        event.Skip();
        bPainted = true;
        check();
    });
    sheet.Bind(wxEVT_IDLE, [&](wxIdleEvent& event) {
        event.Skip();
        check();
        if (!bEnded) {
            event.RequestMore();
        }
    });
    sheet.ShowModal();
    return std::chrono::duration<double>(end - start).count();
}

void BM_SettingsToPaintedSheet(benchmark::State& state) {
    for (auto _ : state) {
        double seconds =
            TimeSheet(kPageGeneral, [](CSettingsSheet&, bool bPainted) { return bPainted; });
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_SettingsToPaintedSheet)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

void BM_SettingsToFilledAdapterList(benchmark::State& state) {
    const int iInterfaces = static_cast<int>(state.range(0));
    CNetnsRig rig("sbench");
    std::string csWhy;
    if (!rig.Create(csWhy)) {
        state.SkipWithError(("network namespaces unavailable: " + csWhy).c_str());
        return;
    }
    // One end of each pair on side A, the other on side B.
    std::string csBatch;
    for (int i = 0; i < iInterfaces - 2; ++i) {
        csBatch += "link add b" + std::to_string(i) + " type veth peer name p" + std::to_string(i) +
                   " netns " + rig.B().csNamespace + "\n";
    }
    std::string csFile = "settings_bench_links.txt";
    FILE* pFile = fopen(csFile.c_str(), "w");
    fputs(csBatch.c_str(), pFile);
    fclose(pFile);
    if (!RunInNamespace(rig.A().csNamespace, {"ip", "-batch", csFile})) {
        state.SkipWithError("cannot create the interfaces");
        return;
    }
    CNetnsScope inA(rig.A().csNamespace);
    for (auto _ : state) {
        double seconds = TimeSheet(kPageNetwork, [&](CSettingsSheet& sheet, bool) {
            auto* pList = dynamic_cast<wxListCtrl*>(sheet.GetPage(kPageNetwork)->FindWindow(1002));
            return pList != nullptr && pList->GetItemCount() >= iInterfaces;
        });
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_SettingsToFilledAdapterList)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    wxApp::SetInstance(new wxApp());
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, argv)) {
        fprintf(stderr, "no display (run under xvfb-run)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    g_Options.Load();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
