#pragma once

#include "library/Pace.h"

// Runs the app at `scale` times its designed pace while it lives, then at the pace from before.
class ScopedPace {
public:
    explicit ScopedPace(double scale)
        : m_previous(Pace::scale())
    {
        Pace::setScale(scale);
    }
    ~ScopedPace() { Pace::setScale(m_previous); }
    ScopedPace(const ScopedPace&) = delete;
    ScopedPace& operator=(const ScopedPace&) = delete;

private:
    double m_previous;
};
