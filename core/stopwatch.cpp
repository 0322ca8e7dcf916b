// Lap stopwatch on std::chrono::steady_clock or a counter handed in (nanosecond ticks). The float
// fields are computed in 32-bit floats; Lap and GetElapsedSeconds allocate
// nothing.
#include "core/stopwatch.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCalibrationLaps = 7;

}  // namespace

int64_t SteadyClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

double SteadyClockMs() {
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

CStopwatch::CStopwatch() : CStopwatch(SteadyClockNs) {}

CStopwatch::CStopwatch(StopwatchCounter counter) : m_Counter(std::move(counter)) {
    m_fFrequency = 1e9f;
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

int64_t CStopwatch::ReadCounter() const {
    return m_Counter();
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
