#include "support/HeapPeak.h"

#include <algorithm>
#include <chrono>
#include <malloc.h>

HeapPeak::HeapPeak()
    : m_start(inUse())
{
    m_watch = std::thread([this] {
        // Often enough that the work's plateau is seen many times over; each look locks the
        // allocator's arenas for a moment.
        constexpr auto EVERY = std::chrono::microseconds(200);
        while (!m_stopped) {
            const qint64 now = inUse();
            if (now > m_peak)
                m_peak = now;
            std::this_thread::sleep_for(EVERY);
        }
    });
}

HeapPeak::~HeapPeak()
{
    stop();
}

qint64 HeapPeak::stop()
{
    if (!m_stopped.exchange(true))
        m_watch.join();
    return std::max<qint64>(0, m_peak - m_start);
}

qint64 HeapPeak::inUse()
{
    const struct mallinfo2 figures = mallinfo2();
    return qint64(figures.uordblks + figures.hblkhd);
}
