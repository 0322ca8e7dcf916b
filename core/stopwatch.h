// Lap stopwatch on a monotonic clock; lap values stay 32-bit floats.
#pragma once

#include <cstdint>

class CStopwatch {
public:
    CStopwatch();
    void Start();
    void Lap();
    float GetElapsedSeconds() const;

private:
    float m_fFrequency = 0;
    float m_fLapTicks = 0;
    float m_fCalibration = 0;
    int64_t m_iStart = 0;
    int64_t m_iLap = 0;
};
