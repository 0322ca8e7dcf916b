// Timed figures of the real main window (run under xvfb-run; see
// bench/window_bench.sh):
//   bench_window paint     process start to the first paint of the window
//   bench_window elements  1,000 and 10,000 elements of one device through AddElement
//   bench_window refresh   one Refresh with the links of settings.ini in the current
//                          folder: its wall time and the longest gap between two ticks
//                          of a 10 ms probe timer while it runs
//   bench_window silent    the Monitor Table of points_list.xml shown while its device
//                          never answers: the process's share of a core over 5 s of
//                          waits, then the longest gap between two paints of the main
//                          window over 5 s more, a 10 ms probe timer invalidating its tree
// Each prints one line of name=value figures.
#include <time.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/weakref.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "core/logging.h"
#include "core/options.h"
#include "ui/ostrel_dlg_ui.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Milliseconds since this process started (its start time in /proc/self/stat).
double MsSinceProcessStart() {
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = stat.rfind(')');
    unsigned long long iStartTicks = 0;
    int iField = 2;
    for (size_t i = at + 1; i < stat.size() && iField < 22; i++) {
        if (stat[i] == ' ') {
            iField++;
            if (iField == 22) {
                iStartTicks = strtoull(stat.c_str() + i + 1, nullptr, 10);
            }
        }
    }
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    double fNowMs = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
    return fNowMs - iStartTicks * 1000.0 / sysconf(_SC_CLK_TCK);
}

void Pump() {
    wxEventLoopBase::GetActive()->DispatchTimeout(5);
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
}

template <typename F>
void PumpUntil(F done) {
    while (!done()) {
        Pump();
    }
}

void Close(COstrelDlg* pWindow) {
    wxWeakRef<COstrelDlg> window(pWindow);
    pWindow->OnExit();
    PumpUntil([&] { return !window; });
}

COstrelDlg* OpenStarted() {
    auto* pWindow = new COstrelDlg(nullptr);
    pWindow->Show();
    PumpUntil([&] { return pWindow->IsStartedUp(); });
    return pWindow;
}

int BenchPaint() {
    auto* pWindow = new COstrelDlg(nullptr);
    double fPaintedMs = -1;
    pWindow->Tree()->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        if (fPaintedMs < 0) {
            fPaintedMs = MsSinceProcessStart();
        }
        event.Skip();
    });
    pWindow->Show();
    PumpUntil([&] { return fPaintedMs >= 0 && pWindow->IsStartedUp(); });
    printf("first_paint_ms=%.1f\n", fPaintedMs);
    Close(pWindow);
    return 0;
}

int BenchElements() {
    for (int iCount : {1000, 10000}) {
        COstrelDlg* pWindow = OpenStarted();
        const uint8_t ip[4] = {198, 51, 100, 2};
        CBACnetDevice* pDevice = pWindow->Engine().m_DeviceList.RecordDevice(
            1, 0, NetworkType::kIP, ip, nullptr, nullptr, 0);
        pWindow->AddDevice(1, 0, NetworkType::kIP, ip, nullptr, nullptr, 0);
        auto start = Clock::now();
        for (int i = 0; i < iCount; i++) {
            CBACnetDeviceList::RecordElement(pDevice, i % 6, i);
            pWindow->AddElement(pDevice, i % 6, i);
        }
        printf("elements=%d add_ms=%.1f\n", iCount, Ms(Clock::now() - start));
        Close(pWindow);
    }
    return 0;
}

int BenchRefresh() {
    COstrelDlg* pWindow = OpenStarted();
    Clock::time_point last = Clock::now();
    double fLongestGapMs = 0;
    double fLongestGapAtMs = 0;  // its end, from the start of the refresh
    Clock::time_point start;
    bool bMeasuring = false;
    wxTimer probe;
    probe.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        Clock::time_point now = Clock::now();
        if (bMeasuring && Ms(now - last) > fLongestGapMs) {
            fLongestGapMs = Ms(now - last);
            fLongestGapAtMs = Ms(now - start);
        }
        last = now;
    });
    probe.Start(10);
    Pump();
    bMeasuring = true;
    last = Clock::now();
    start = Clock::now();
    pWindow->OnRefresh();
    double fWallMs = Ms(Clock::now() - start);
    bMeasuring = false;
    probe.Stop();
    size_t iElements = 0;
    for (const auto& pDevice : pWindow->Engine().m_DeviceList.vDevices) {
        iElements += pDevice->vElements.size();
    }
    printf("refresh_ms=%.1f longest_gap_ms=%.1f longest_gap_end_ms=%.1f devices=%zu elements=%zu\n",
           fWallMs, fLongestGapMs, fLongestGapAtMs, pWindow->Engine().m_DeviceList.vDevices.size(),
           iElements);
    Close(pWindow);
    return 0;
}

// CPU seconds used by the whole process so far.
double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

int BenchSilent() {
    COstrelDlg* pWindow = OpenStarted();
    wxCommandEvent show(wxEVT_MENU, kIdMenuMonitorTable);
    pWindow->GetEventHandler()->ProcessEvent(show);
    auto inWait = [&] { return pWindow->WaitDepth() > 0 && g_Options.bWaitingForResponse; };
    // Time in waits, sampled by a timer the waits dispatch.
    int iSamples = 0;
    int iSamplesInWait = 0;
    bool bInvalidate = false;
    wxTimer probe;
    bool bSawWait = false;
    probe.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        bSawWait = bSawWait || inWait();
        iSamples++;
        iSamplesInWait += inWait() ? 1 : 0;
        if (bInvalidate) {
            pWindow->Tree()->Refresh();
        }
    });
    Clock::time_point lastPaint;
    double fLongestGapMs = 0;
    bool bMeasuringPaints = false;
    int iPaints = 0;
    pWindow->Tree()->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        const Clock::time_point now = Clock::now();
        if (bMeasuringPaints) {
            iPaints++;
            fLongestGapMs = std::max(fLongestGapMs, Ms(now - lastPaint));
        }
        lastPaint = now;
        event.Skip();
    });
    probe.Start(50);  // sampling only: light, so that it hardly adds to the figure
    // The waits run inside Pump: the probe, which they dispatch, sees them.
    PumpUntil([&] { return bSawWait; });
    iSamples = iSamplesInWait = 0;
    // 1: the waits alone.
    auto start = Clock::now();
    const double fCpuStart = ProcessCpuSeconds();
    PumpUntil([&] { return Ms(Clock::now() - start) >= 5000; });
    const double fCpuPct =
        100 * (ProcessCpuSeconds() - fCpuStart) / (Ms(Clock::now() - start) / 1000);
    const double fInWaitPct = iSamples > 0 ? 100.0 * iSamplesInWait / iSamples : 0;
    // 2: the tree invalidated every 10 ms; the gaps between its paints.
    bInvalidate = true;
    probe.Start(10);
    pWindow->Tree()->Refresh();
    PumpUntil([&] { return iPaints > 0 || Ms(Clock::now() - start) >= 6000; });
    bMeasuringPaints = true;
    lastPaint = Clock::now();
    start = Clock::now();
    PumpUntil([&] { return Ms(Clock::now() - start) >= 5000; });
    bMeasuringPaints = false;
    probe.Stop();
    printf("cpu_pct=%.2f in_wait_pct=%.1f longest_paint_gap_ms=%.1f paints=%d\n", fCpuPct,
           fInWaitPct, fLongestGapMs, iPaints);
    Close(pWindow);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string sMode = argc > 1 ? argv[1] : "";
    if (sMode != "paint" && sMode != "elements" && sMode != "refresh" && sMode != "silent") {
        fprintf(stderr, "usage: %s paint|elements|refresh|silent\n", argv[0]);
        return 2;
    }
    if (sMode != "refresh" && sMode != "silent") {
        // Every link off, no settings sheet: nothing leaves this machine.
        std::ofstream("settings.ini") << "[Ostrel]\nDebug=0\nbShowModeDlgOnStart=0\n"
                                         "bEnabledBACnetIP=0\nbEnabledBACnetEth=0\n"
                                         "bEnabledBACnetMSTP=0\nAutoUpdate=0\n";
    }
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "no display\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    wxEventLoopBase::SetActive(new wxGUIEventLoop);
    delete wxLog::SetActiveTarget(new wxLogStderr);
    SetMessageBoxSink([](const std::string&, int) { return IDOK; });
    int iResult = sMode == "paint"      ? BenchPaint()
                  : sMode == "elements" ? BenchElements()
                  : sMode == "silent"   ? BenchSilent()
                                        : BenchRefresh();
    wxEntryCleanup();
    return iResult;
}
