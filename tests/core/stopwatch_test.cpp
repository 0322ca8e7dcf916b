#include "core/stopwatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>

namespace {

TEST(StopwatchTest, ImmediateLapIsSmallAndNotNegative) {
    CStopwatch watch;
    watch.Lap();
    watch.Lap();
    float seconds = watch.GetElapsedSeconds();
    EXPECT_GE(seconds, 0.0f);
    EXPECT_LT(seconds, 0.01f);
}

// Laps follow each other without a gap, so their sum is the time waited.
// Returns the sum of the laps and the real time from Start to the last Lap.
template <typename Work>
std::pair<double, double> SumLaps(double seconds, Work work) {
    using Clock = std::chrono::steady_clock;
    CStopwatch watch;
    auto begin = Clock::now();
    watch.Start();
    double sum = 0;
    while (sum < seconds) {
        work();
        watch.Lap();
        sum += watch.GetElapsedSeconds();
    }
    return {sum, std::chrono::duration<double>(Clock::now() - begin).count()};
}

TEST(StopwatchTest, SumOfLapsMatchesRealTime) {
    auto [sum, real] =
        SumLaps(0.3, [] { std::this_thread::sleep_for(std::chrono::microseconds(100)); });
    EXPECT_NEAR(sum, real, 0.001);
}

// Laps of a few tens of nanoseconds, as in the MS/TP busy wait: each lap counts
// the gap before its restart through the calibration. The estimate of that gap
// is off by a nanosecond or so per lap (more under the sanitizers), so the
// bound is coarse; it still catches a lost or doubled gap and a wrong rate.
TEST(StopwatchTest, SumOfTightLapsStaysClose) {
    auto [sum, real] = SumLaps(0.3, [] {});
    EXPECT_NEAR(sum, real, real * 0.3);
}

}  // namespace
