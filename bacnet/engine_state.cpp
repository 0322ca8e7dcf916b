// The engine's procedure depth and the deletion of the device list, deferred
// while a procedure may still hold records across a wait.
#include <algorithm>
#include <chrono>
#include <thread>

#include "bacnet/engine.h"
#include "core/options.h"
#include "core/stopwatch.h"

CBACnetEngine::CBusyScope::CBusyScope(CBACnetEngine& engine) : m_Engine(engine) {
    m_Engine.m_iBusyDepth++;
}

CBACnetEngine::CBusyScope::~CBusyScope() {
    if (--m_Engine.m_iBusyDepth == 0 && m_Engine.m_bClearPending) {
        m_Engine.m_bClearPending = false;
        m_Engine.ClearDeviceList();
    }
}

void CBACnetEngine::ClearDeviceList() {
    if (m_iBusyDepth > 0) {
        m_bClearPending = true;
        return;
    }
    m_DeviceList.Clear();
    m_InvokeTable.ReleaseAll();
    g_Options.bWaitingForResponse = false;
    m_pWindow->OnDeviceListCleared();
}

void CBACnetEngine::SleepMs(int iMilliseconds) {
    if (iMilliseconds <= 0) {
        std::this_thread::yield();
        return;
    }
    if (!m_bPumpPauses) {
        std::this_thread::sleep_for(std::chrono::milliseconds(iMilliseconds));
        return;
    }
    // Slices short enough that the window never looks stuck.
    constexpr auto kSlice = std::chrono::milliseconds(5);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(iMilliseconds);
    for (;;) {
        m_pWindow->YieldToUI();
        const auto now = std::chrono::steady_clock::now();
        if (IsHalted() || now >= end) {
            return;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(end - now, kSlice));
    }
}

int64_t CBACnetEngine::ReadClockNs() const {
    return SteadyClockNs();
}
