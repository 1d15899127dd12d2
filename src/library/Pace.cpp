/*
 * Holds one scale for every thread in a relaxed atomic and derives each length from it, while
 * waits suspend the caller on a timer that the coroutine frame owns until it fires.
 */
#include "library/Pace.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <qcoro/qcorotimer.h>

namespace {
std::atomic<double> g_scale { 1.0 };
} // namespace

double Pace::scale()
{
    return g_scale.load(std::memory_order_relaxed);
}

void Pace::setScale(double scale)
{
    g_scale.store(std::max(0.0, scale), std::memory_order_relaxed);
}

double Pace::seconds(double seconds)
{
    return std::max(0.0, seconds * scale());
}

int Pace::ms(double seconds)
{
    // For example, 1.5 s at scale 0.5 gives 0.75 s, so 750 ms.
    return static_cast<int>(std::lround(Pace::seconds(seconds) * 1000.0));
}

int Pace::scaledMs(int milliseconds)
{
    return ms(milliseconds / 1000.0);
}

QCoro::Task<> Pace::wait(double seconds)
{
    co_await waitMs(ms(seconds));
}

QCoro::Task<> Pace::waitMs(int milliseconds)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(std::max(0, milliseconds));
    co_await qCoro(timer).waitForTimeout();
}
