#pragma once

#include <QtGlobal>
#include <atomic>
#include <thread>

// The most the allocator holds while some work runs, above what it held when the watch began:
// the bytes it has handed out and not yet taken back, in its arenas and in blocks mapped apart,
// sampled on a thread of its own. Unlike the resident memory, the count does not hang on which
// pages the work touched, so two runs of the same work give the same figure to a few kilobytes:
// a test holds what some work keeps alive against what a part of it keeps alone. glibc's count;
// the sanitizers' allocator keeps its own.
class HeapPeak {
public:
    // Starts watching.
    HeapPeak();
    ~HeapPeak();
    HeapPeak(const HeapPeak&) = delete;
    HeapPeak& operator=(const HeapPeak&) = delete;

    // Stops watching; yields the peak above the count at the start, in bytes.
    qint64 stop();

    // The allocator's bytes in use now.
    static qint64 inUse();

private:
    const qint64 m_start;
    std::atomic<bool> m_stopped { false };
    std::atomic<qint64> m_peak { 0 };
    std::thread m_watch;
};
