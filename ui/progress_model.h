// The progress bar's arithmetic: a run of 100 steps over a duration, a start
// that never cuts a run with more time left short, and the time left. It
// tells its observer what to show and how often to step; it never sees the
// window. User-interface thread only.
#pragma once

class IProgressObserver {
public:
    virtual ~IProgressObserver() = default;
    // The bar at iPosition (0 to 100), shown or hidden.
    virtual void OnProgressShown(int iPosition, bool bShown) = 0;
    // Steps from now on every iPeriodMs (bStepping), or no more steps.
    virtual void OnProgressStepping(bool bStepping, int iPeriodMs) = 0;
};

class CProgressModel {
public:
    static constexpr int kSteps = 100;

    explicit CProgressModel(IProgressObserver& observer) : m_Observer(observer) {}

    // A run of iDurationMs from position 0. A duration of 0 or less shows the
    // bar at 0 and changes nothing about the stepping.
    void Start(int iDurationMs);
    // One step; true when the run ended with it (the bar is hidden then).
    bool Step();
    // Hides the bar and ends the stepping.
    void Stop();
    // Hides the bar; the stepping goes on.
    void Hide();

    // Milliseconds left of the run (its duration at position 0).
    int RemainingMs() const;
    bool IsShown() const { return m_bShown; }
    int Position() const { return m_iPosition; }

private:
    IProgressObserver& m_Observer;
    int m_iPosition = 0;
    int m_iDurationMs = 0;
    bool m_bShown = false;
};
