// Lap stopwatch on std::chrono::steady_clock (nanosecond ticks). The float
// fields are computed in 32-bit floats; Lap and GetElapsedSeconds allocate
// nothing.
#include "core/stopwatch.h"

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

int64_t ReadCounter() {
    return static_cast<int64_t>(Clock::now().time_since_epoch().count());
}

}  // namespace

CStopwatch::CStopwatch() {
    m_fFrequency = 0;
    m_fLapTicks = 0;
    m_fCalibration = 0;
    m_fFrequency = static_cast<float>(Clock::period::den) / static_cast<float>(Clock::period::num);
    Start();
    Lap();
    // Zero or a few negative ticks: the gap between a lap's end reading and the
    // restart reading after it. Subtracting it counts that gap into each lap.
    m_fCalibration = static_cast<float>(m_iLap - m_iStart);
}

void CStopwatch::Start() {
    m_iStart = ReadCounter();
    Lap();
}

void CStopwatch::Lap() {
    m_iLap = ReadCounter();
    m_fLapTicks = static_cast<float>(m_iLap - m_iStart);
    m_iStart = ReadCounter();
}

float CStopwatch::GetElapsedSeconds() const {
    return (m_fLapTicks - m_fCalibration) / m_fFrequency;
}
