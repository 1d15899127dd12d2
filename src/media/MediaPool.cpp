#include "media/MediaPool.h"

#include <algorithm>

QThreadPool* MediaPool::pool()
{
    static QThreadPool* instance = [] {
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
