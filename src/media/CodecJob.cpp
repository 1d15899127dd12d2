#include "media/CodecJob.h"

#include <QMutex>
#include <QThread>
#include <algorithm>
#include <atomic>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
std::atomic<int> jobsAlive { 0 };

// The jobs whose work runs, and the encoder threads they hold.
QMutex claimLock;
int jobsRunning = 0;
int threadsClaimed = 0;

int machineCores()
{
    return std::max(1, QThread::idealThreadCount());
}
} // namespace

CodecJob::Threads CodecJob::Threads::forEncoder(int encoder)
{
    encoder = std::max(1, encoder);
    return { encoder, std::max(1, (2 * encoder + 2) / 3) };
}

CodecJob::CodecJob(MediaPool& media)
    : m_media(&media)
{
    ++jobsAlive;
}

CodecJob::~CodecJob()
{
    --jobsAlive;
}

CodecJob::Memory CodecJob::memoryFor(qint64 total, const Bytes& bytes)
{
    const qint64 one = bytes(Threads::forEncoder(1));
    return { total, one, bytes(Threads::forEncoder(2)) - one };
}

int CodecJob::maxRunning(int cores)
{
    return std::max(1, cores);
}

int CodecJob::maxRunning()
{
    static const int jobs = maxRunning(machineCores());
    return jobs;
}

int CodecJob::alive()
{
    return jobsAlive;
}

CodecJob::Threads CodecJob::threadsFor(
    int alive, int running, int claimed, int cores, int maxRunning, Memory memory)
{
    const int most = std::max(1, maxRunning);
    const int together = std::min(std::max(alive, 1), most);
    const qint64 spare = std::max<qint64>(0, memory.total - together * std::max<qint64>(0, memory.job));
    const qint64 extra = memory.thread > 0 ? spare / memory.thread : cores;
    const int affordable = together + static_cast<int>(std::min<qint64>(extra, 2 * cores));
    const int shared = std::min(std::max(together, cores * 3 / 2), affordable);
    // This job and those that start beside it share what the running ones leave free; halves
    // round up, so that the last of them takes what is left.
    const int starting = std::max(1, together - running);
    const int left = std::max(0, shared - claimed);
    return Threads::forEncoder(std::clamp((left + starting / 2) / starting, 1, std::max(1, cores)));
}

CodecJob::Claim::Claim(const Memory& memory, const Bytes& bytes, MediaBudget::Share& share)
{
    const QMutexLocker locker(&claimLock);
    threads = threadsFor(alive(), jobsRunning, threadsClaimed, machineCores(), maxRunning(), memory);
    // Each thread beyond the first is paid for from memory nothing else waits for, or not taken.
    while (threads.encoder > 1 && !share.grow(bytes(threads) - share.bytes()))
        threads = Threads::forEncoder(threads.encoder - 1);
    ++jobsRunning;
    threadsClaimed += threads.encoder;
}

CodecJob::Claim::~Claim()
{
    const QMutexLocker locker(&claimLock);
    --jobsRunning;
    threadsClaimed -= threads.encoder;
}

void CodecJob::giveMemoryBack(const MediaBudget& memory)
{
#ifdef __GLIBC__
    if (memory.isWaitedFor())
        malloc_trim(0);
#else
    Q_UNUSED(memory);
#endif
}
