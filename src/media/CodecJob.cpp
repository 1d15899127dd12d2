#include "media/CodecJob.h"

#include <QThread>
#include <algorithm>
#include <atomic>

namespace {
std::atomic<int> jobsAlive { 0 };

int cores()
{
    return std::max(1, QThread::idealThreadCount());
}
} // namespace

CodecJob::CodecJob()
{
    ++jobsAlive;
}

CodecJob::~CodecJob()
{
    --jobsAlive;
}

int CodecJob::maxRunning()
{
    return static_cast<int>(std::clamp<qint64>(memoryBudget / jobBytes, 1, cores()));
}

int CodecJob::alive()
{
    return jobsAlive;
}

CodecJob::Threads CodecJob::threadsFor(int alive, int cores, int maxRunning)
{
    const int sharing = std::clamp(alive, 1, std::max(1, maxRunning));
    // Rounded to the nearest: three jobs on eight cores take three threads each rather than
    // leave two cores idle.
    const int encoder = std::max(1, (cores + sharing / 2) / sharing);
    return { encoder, (encoder + 2) / 3 };
}

CodecJob::Threads CodecJob::threadsNow()
{
    return threadsFor(alive(), cores(), maxRunning());
}

QThreadPool* CodecJob::threads()
{
    static QThreadPool* instance = [] {
        MediaPool::pool(); // the media work's allocator settings, made once with it
        auto* created = new QThreadPool; // lives as long as the process
        created->setMaxThreadCount(maxRunning());
        return created;
    }();
    return instance;
}
