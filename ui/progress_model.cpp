/*
 * Runs a 100-step progress run for its observer. Start resets to 0 and sets the step period, each
 * Step advances one, and the hundredth step or Stop ends stepping and hides the bar.
 */
#include "ui/progress_model.h"

#include <algorithm>

void CProgressModel::Start(int iDurationMs) {
    // A shown run keeps going if it has more time left, e.g. 4000 ms left beats a 3000 ms start.
    if (m_bShown && RemainingMs() > iDurationMs) {
        return;
    }
    m_iPosition = 0;
    if (iDurationMs > 0) {
        m_iDurationMs = iDurationMs;
        // 5000 ms gives a step every 50 ms.
        m_Observer.OnProgressStepping(true, iDurationMs / kSteps);
    }
    m_bShown = true;
    m_Observer.OnProgressShown(m_iPosition, m_bShown);
}

bool CProgressModel::Step() {
    const int iBefore = m_iPosition;
    m_iPosition = std::min(iBefore + 1, kSteps);
    if (iBefore + 1 < kSteps) {
        m_Observer.OnProgressShown(m_iPosition, m_bShown);
        return false;
    }
    m_Observer.OnProgressStepping(false, 0);
    m_bShown = false;
    m_Observer.OnProgressShown(m_iPosition, m_bShown);
    return true;
}

void CProgressModel::Stop() {
    m_Observer.OnProgressStepping(false, 0);
    Hide();
}

void CProgressModel::Hide() {
    m_bShown = false;
    m_Observer.OnProgressShown(m_iPosition, m_bShown);
}

int CProgressModel::RemainingMs() const {
    // At position 60 of 5000 ms: 0.4 × 5000 = 2000 ms left.
    float fLeft = static_cast<float>(kSteps - m_iPosition) / static_cast<float>(kSteps);
    return static_cast<int>(fLeft * static_cast<float>(m_iDurationMs));
}
