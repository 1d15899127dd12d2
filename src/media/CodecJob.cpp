#include "media/CodecJob.h"

#include <QMutex>
#include <QThread>
#include <algorithm>
#include <atomic>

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

CodecJob::CodecJob(MediaPool& media)
    : m_media(media)
{
    ++jobsAlive;
}

CodecJob::~CodecJob()
{
    --jobsAlive;
}

int CodecJob::maxRunning(int cores)
{
    return static_cast<int>(std::clamp<qint64>(memoryBudget / jobBytes, 1, std::max(1, cores)));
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

CodecJob::Threads CodecJob::threadsFor(int alive, int running, int claimed, int cores, int maxRunning)
{
    const int most = std::max(1, maxRunning);
    const int together = std::min(std::max(alive, 1), most);
    const qint64 spare = std::max<qint64>(0, memoryBudget - together * jobBytes);
    const int affordable = together + static_cast<int>(spare / threadBytes);
    const int shared = std::min(std::max(together, cores * 3 / 2), affordable);
    // This job and those that start beside it share what the running ones leave free; halves
    // round up, so that the last of them takes what is left.
    const int starting = std::max(1, together - running);
    const int left = std::max(0, shared - claimed);
    const int encoder = std::clamp((left + starting / 2) / starting, 1, std::max(1, cores));
    return { encoder, std::max(1, (2 * encoder + 2) / 3) };
}

CodecJob::Claim::Claim()
{
    const QMutexLocker locker(&claimLock);
    threads = threadsFor(alive(), jobsRunning, threadsClaimed, machineCores(), maxRunning());
    ++jobsRunning;
    threadsClaimed += threads.encoder;
}

CodecJob::Claim::~Claim()
{
    const QMutexLocker locker(&claimLock);
    --jobsRunning;
    threadsClaimed -= threads.encoder;
}
