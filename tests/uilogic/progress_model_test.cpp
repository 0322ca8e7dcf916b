// The progress bar's arithmetic, seen through its observer.
#include "ui/progress_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct RecordingObserver : IProgressObserver {
    void OnProgressShown(int iPosition, bool bShown) override {
        iPosition_ = iPosition;
        bShown_ = bShown;
    }
    void OnProgressStepping(bool bStepping, int iPeriodMs) override {
        periods.push_back(bStepping ? iPeriodMs : -1);
    }
    int iPosition_ = -1;
    bool bShown_ = false;
    std::vector<int> periods;  // each stepping change; -1: stopped
};

// A start never cuts a run with more time left short; equal time restarts.
TEST(ProgressModel, StartKeepsARunWithMoreTimeLeft) {
    struct Case {
        int iSteps;  // of a running 30,000 ms run
        int iStart;
        bool bRestarted;
        int iRemainingAfter;
    } cases[] = {
        {50, 10000, false, 15000},
        {50, 15000, true, 15000},
        {80, 10000, true, 10000},
        {10, 0, false, 27000},  // a bare showing leaves a running run alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iSteps * 1000 + c.iStart);
        RecordingObserver view;
        CProgressModel model(view);
        model.Start(30000);
        for (int i = 0; i < c.iSteps; i++) {
            model.Step();
        }
        model.Start(c.iStart);
        EXPECT_TRUE(view.bShown_);
        EXPECT_EQ(view.iPosition_, c.bRestarted ? 0 : c.iSteps);
        EXPECT_EQ(model.RemainingMs(), c.iRemainingAfter);
        const std::vector<int> periods =
            c.bRestarted ? std::vector<int>{300, c.iStart / 100} : std::vector<int>{300};
        EXPECT_EQ(view.periods, periods);
    }
}

TEST(ProgressModel, RunEndsAfterItsHundredthStepAndStopEndsItEarly) {
    RecordingObserver view;
    CProgressModel model(view);
    model.Start(0);  // shown at 0, no stepping
    EXPECT_TRUE(view.bShown_);
    EXPECT_TRUE(view.periods.empty());
    model.Stop();
    EXPECT_FALSE(model.IsShown());
    EXPECT_EQ(view.periods, std::vector<int>{-1});

    view.periods.clear();
    model.Start(5000);
    for (int i = 1; i < CProgressModel::kSteps; i++) {
        ASSERT_FALSE(model.Step()) << i;
    }
    EXPECT_TRUE(view.bShown_);
    EXPECT_EQ(model.RemainingMs(), 50);
    EXPECT_TRUE(model.Step());
    EXPECT_FALSE(view.bShown_);
    EXPECT_EQ(view.iPosition_, 100);
    EXPECT_EQ(model.RemainingMs(), 0);
    EXPECT_EQ(view.periods, (std::vector<int>{50, -1}));

    // Hidden, the run goes on stepping.
    model.Start(5000);
    model.Hide();
    EXPECT_FALSE(view.bShown_);
    EXPECT_EQ(view.periods.back(), 50);
}

}  // namespace
