// The wait for one answer: polls the links and lets the window dispatch its
// events until the answer's processing clears the wait flag or the time is up.
// Between polls it sleeps until a link has something or a few milliseconds
// pass, so that a silent device costs neither a core nor the window's painting.
#include <algorithm>
#include <cmath>

#include "bacnet/engine.h"
#include "bacnet/res_message.h"
#include "core/options.h"
#include "core/stopwatch.h"
#include "core/trace.h"

bool CBACnetEngine::WaitForResponce(uint8_t cInvokeID) {
    TraceEntry("COstrelDlg::WaitForResponce()\n");
    CBusyScope busy(*this);
    // The answer may have been processed already, by a receive poll that ran
    // during the pause after the request: its slot is free then.
    if (!m_InvokeTable.IsOutstanding(cInvokeID)) {
        return true;
    }
    CStopwatch stopwatch([this] { return ReadClockNs(); });
    stopwatch.Start();
    // One wait state for the whole engine: a wait started inside this one
    // replaces it, and its end leaves the flag clear for this one too.
    g_Options.fResponseElapsed = 0;
    g_Options.bWaitingForResponse = true;
    g_Options.cAwaitedInvokeID = cInvokeID;
    for (;;) {
        if (IsHalted() || !g_Options.bWaitingForResponse) {
            return true;
        }
        UIPump().YieldToUI();
        // Only the poll and the pause count: time spent dispatching (a box left
        // open, say) does not use up the answer's time.
        stopwatch.Lap();
        ReceivePoll();
        if (g_Options.bWaitingForResponse && !IsHalted()) {
            const float fLeft =
                static_cast<float>(g_Options.lResponseTimeOut) - g_Options.fResponseElapsed;
            WaitForInput(std::clamp(static_cast<int>(std::ceil(fLeft)), 1, kInputWaitMs));
        }
        stopwatch.Lap();
        g_Options.fResponseElapsed += stopwatch.GetElapsedSeconds() * 1000.0f;
        if (g_Options.bWaitingForResponse &&
            g_Options.fResponseElapsed > static_cast<float>(g_Options.lResponseTimeOut)) {
            g_Options.bWaitingForResponse = false;
            LogResMessage(285, cInvokeID, g_Options.lResponseTimeOut);
            return false;
        }
    }
}
