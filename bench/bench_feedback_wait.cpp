// How well the window keeps answering while a feedback waits for a slow
// server: the longest gap between two dispatched events (a 1 ms timer) during
// a SendFeedback that the local server answers after 2 s. The wait pumps
// through the main window's own yield. Run under xvfb-run, in the machine's own
// namespace: the settings switch every link off, the server is on 127.0.0.1.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "testsupport/test_http_server.h"
#include "ui/ostrel_dlg_ui.h"
#include "webclient/kelvane_com.h"

namespace {

using Clock = std::chrono::steady_clock;

COstrelDlg* g_pWindow = nullptr;

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_FeedbackWaitLongestGap(benchmark::State& state) {
    CTestHttpServer server(CTestHttpServer::Mode::kAnswer, [](const RecordedRequest&) {
        return TestReply{"PASS", 200, 2000};
    });
    CKelvaneCom::SetHost(server.Url());
    CKelvaneCom::SetTimeouts(1000, 10000);
    double dLongest = 0;
    double dWait = 0;
    for (auto _ : state) {
        std::vector<Clock::time_point> ticks;
        wxTimer ticker;
        ticker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ticks.push_back(Clock::now()); });
        wxGUIEventLoop loop;
        int iResult = 0;
        wxTheApp->CallAfter([&] {
            ticker.Start(1);
            ticks.push_back(Clock::now());
            iResult = CKelvaneCom::SendFeedback("Ostrel", "1.03gU", "benchmark", "");
            ticks.push_back(Clock::now());
            ticker.Stop();
            loop.Exit();
        });
        loop.Run();
        if (iResult != 1) {
            state.SkipWithError("the feedback was not sent");
            break;
        }
        for (size_t i = 1; i < ticks.size(); ++i) {
            dLongest = std::max(dLongest, Milliseconds(ticks[i] - ticks[i - 1]));
        }
        dWait = Milliseconds(ticks.back() - ticks.front());
    }
    state.counters["longest_gap_ms"] = dLongest;
    state.counters["wait_ms"] = dWait;
    CKelvaneCom::SetHost("");
}
BENCHMARK(BM_FeedbackWaitLongestGap)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "ostrel_bench_feedback";
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    std::ofstream("settings.ini") << "[Ostrel]\nbShowModeDlgOnStart=0\nbEnabledBACnetIP=0\n"
                                     "bEnabledBACnetEth=0\nbEnabledBACnetMSTP=0\nAutoUpdate=0\n";
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        return 1;  // no display: run under xvfb-run
    }
    wxTheApp->CallOnInit();
    g_pWindow = new COstrelDlg(nullptr);
    g_pWindow->Show();
    {
        wxGUIEventLoop loop;
        wxTimer started;
        started.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (g_pWindow->IsStartedUp()) {
                loop.Exit();
            }
        });
        started.Start(20);
        loop.Run();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_pWindow->OnExit();
    {
        wxGUIEventLoop loop;
        wxTheApp->CallAfter([&] { loop.Exit(); });
        loop.Run();
    }
    wxEntryCleanup();
    return 0;
}
