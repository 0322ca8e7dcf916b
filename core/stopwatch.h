// Lap stopwatch on a monotonic clock; lap values stay 32-bit floats.
#pragma once

#include <cstdint>
#include <functional>

// A monotonic counter in nanoseconds.
using StopwatchCounter = std::function<int64_t()>;

// The system's monotonic clock in nanoseconds.
int64_t SteadyClockNs();
// The same clock in milliseconds.
double SteadyClockMs();

class CStopwatch {
public:
    // On the system's monotonic clock.
    CStopwatch();
    // On the given counter (tests hand in fake time).
    explicit CStopwatch(StopwatchCounter counter);
    void Start();
    void Lap();
    float GetElapsedSeconds() const;

private:
    int64_t ReadCounter() const;

    StopwatchCounter m_Counter;
    float m_fFrequency = 0;
    float m_fLapTicks = 0;
    float m_fCalibration = 0;
    int64_t m_iStart = 0;
    int64_t m_iLap = 0;
};
