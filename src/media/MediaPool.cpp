#include "media/MediaPool.h"

#include <QMutex>
#include <algorithm>
#include <atomic>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {
// Work handed over and not yet ended.
std::atomic<int> busy { 0 };

QMutex hookLock;
std::function<void()> idleHook;

// Large blocks (decoded pictures, an encoder's frames) come straight from the system and go
// back to it when freed. glibc would otherwise, after the first such block is freed, serve blocks
// of up to 32 MB from the arena of the thread that asks, where a freed one stays for that
// thread's later use: with the many threads of a batch's codecs that is hundreds of megabytes
// more at the batch's peak, and kept after it.
void allocateLargeBlocksApart()
{
#ifdef __GLIBC__
    constexpr int largeBlock = 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, largeBlock);
#endif
}

// The encoder asks for huge pages for its frames and rounds each of them up to whole 2 MB pages,
// all resident as soon as touched: some 40 MB more over a batch's encoders, for no time measured
// back.
void allocateSmallPagesOnly()
{
#ifdef __linux__
    prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
#endif
}

void giveMemoryBack()
{
#ifdef __GLIBC__
    // What the work freed in smaller blocks (packets, tables, images' pieces) is still kept in
    // the arenas of the threads that freed it; trimming hands their free pages back.
    malloc_trim(0);
#endif
}
} // namespace

QThreadPool* MediaPool::pool()
{
    static QThreadPool* instance = [] {
        allocateLargeBlocksApart();
        allocateSmallPagesOnly();
        auto* created = new QThreadPool; // lives as long as the process
        created->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        return created;
    }();
    return instance;
}

int MediaPool::threadsPerJob(int jobs)
{
    const int cores = std::max(1, QThread::idealThreadCount());
    const int running = std::clamp(jobs, 1, pool()->maxThreadCount());
    return std::max(1, cores / running);
}

void MediaPool::setIdleHook(std::function<void()> hook)
{
    const QMutexLocker locker(&hookLock);
    idleHook = std::move(hook);
}

void MediaPool::begin()
{
    ++busy;
}

void MediaPool::end()
{
    if (--busy > 0)
        return;
    // Not on this thread: the work's result is delivered meanwhile. Work that started in between
    // (the next step of a batch) means the pool is not idle after all.
    pool()->start([] {
        if (busy > 0)
            return;
        std::function<void()> hook;
        {
            const QMutexLocker locker(&hookLock);
            hook = idleHook;
        }
        if (hook)
            hook();
        else
            giveMemoryBack();
    });
}
