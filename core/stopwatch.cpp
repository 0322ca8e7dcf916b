// Lap stopwatch on std::chrono::steady_clock (nanosecond ticks). The float
// fields are computed in 32-bit floats; Lap and GetElapsedSeconds allocate
// nothing.
#include "core/stopwatch.h"

#include <algorithm>
#include <chrono>
#include <iterator>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCalibrationLaps = 7;

int64_t ReadCounter() {
    return static_cast<int64_t>(Clock::now().time_since_epoch().count());
}

}  // namespace

CStopwatch::CStopwatch() {
    m_fFrequency = 0;
    m_fLapTicks = 0;
    m_fCalibration = 0;
    m_fFrequency = static_cast<float>(Clock::period::den) / static_cast<float>(Clock::period::num);
    // The calibration is zero or a few negative ticks: the gap between a lap's
    // end reading and the restart reading after it, which GetElapsedSeconds
    // counts into every lap. The median of several calibration laps keeps one
    // gap stretched by preemption from inflating every later lap.
    Start();
    int64_t gaps[kCalibrationLaps];
    for (int64_t& gap : gaps) {
        Lap();
        gap = m_iLap - m_iStart;
    }
    std::sort(std::begin(gaps), std::end(gaps));
    m_fCalibration = static_cast<float>(gaps[kCalibrationLaps / 2]);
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
