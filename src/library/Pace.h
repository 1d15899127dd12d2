#pragma once

#include <QTimer>
#include <qcoro/qcorotask.h>
#include <utility>

// The pace of everything the app shows happening over time: the reveal queue's pauses, the
// assistant's dots and typing, fades, scrolls, the start-up wait and the scripts of the
// design-time screens. Each takes its length from here: its designed length times one scale, 1 in
// the app. Tests set a smaller scale to run the same sequences sooner; their order and the ratios
// between their lengths stay as designed.
//
// The scale applies to every length asked for from the moment it is set; what already runs keeps
// the length it was given.
class Pace {
public:
    Pace() = delete;

    static double scale();
    // A scale of 0 or less makes every length 0.
    static void setScale(double scale);

    // `seconds` of designed time after the scale, in seconds.
    static double seconds(double seconds);
    // `seconds` of designed time after the scale, in whole milliseconds (rounded).
    static int ms(double seconds);
    // `milliseconds` of designed time after the scale, in whole milliseconds (rounded).
    static int scaledMs(int milliseconds);

    // Waits `seconds` of designed time after the scale without blocking the thread.
    static QCoro::Task<> wait(double seconds);
    // Waits `milliseconds` of real time, whatever the scale, without blocking the thread. A
    // precise timer: a coarse one may fire up to 5% early and shorten a pause that must last.
    static QCoro::Task<> waitMs(int milliseconds);

    // Calls `function` once, `seconds` of designed time after the scale from now, on the calling
    // thread's event loop, unless `context` is gone by then. Precise, as waitMs.
    template <typename Function>
    static void after(double seconds, const QObject* context, Function&& function)
    {
        QTimer::singleShot(ms(seconds), Qt::PreciseTimer, context, std::forward<Function>(function));
    }
};
