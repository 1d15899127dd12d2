#include "media/budget/MediaPool.h"

#include "media/budget/CodecJob.h"
#include "media/budget/FreedMemory.h"

#include <QMutex>
#include <QTimer>
#include <algorithm>

struct MediaPool::State {
    // Work handed over and not yet ended.
    std::atomic<int> busy { 0 };
    QMutex lock;
    // Restarted on the main thread whenever the last work ends; none once the pool is going.
    QTimer* idle = nullptr;
    std::function<void()> hook;
};

MediaPool::MediaPool(qint64 memoryBytes)
    : m_memory(memoryBytes)
    , m_codecTurns(CodecJob::maxRunning())
    , m_pictureTurns(CodecJob::maxRunning())
    , m_lengths(std::make_unique<MediaLengths>(*this))
    , m_state(std::make_shared<State>())
    , m_idle(std::make_unique<QTimer>())
{
    m_threads.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    m_codecThreads.setMaxThreadCount(CodecJob::maxRunning());
    m_idle->setSingleShot(true);
    m_idle->setInterval(IDLE_MS);
    // Work that started in the meantime means the pool is not idle after all; its end restarts
    // the wait.
    QObject::connect(m_idle.get(), &QTimer::timeout, [this] {
        if (m_state->busy > 0 || m_closed)
            return;
        OffThread::start(&m_threads, [state = m_state] {
            std::function<void()> hook;
            {
                const QMutexLocker locker(&state->lock);
                hook = state->hook;
            }
            if (hook)
                hook();
            else
                FreedMemory::handBack();
        });
    });
    const QMutexLocker locker(&m_state->lock);
    m_state->idle = m_idle.get();
}

MediaPool::~MediaPool()
{
    close();
    const QMutexLocker locker(&m_state->lock);
    m_state->idle = nullptr;
}

void MediaPool::close()
{
    m_closed = true;
    m_memory.close();
    m_codecTurns.close();
    m_pictureTurns.close();
    m_idle->stop();
    m_threads.clear();
    m_codecThreads.clear();
    m_threads.waitForDone();
    m_codecThreads.waitForDone();
}

InputFile::Control MediaPool::reading(const Cancellation& work) const
{
    auto stop = [work, memory = m_memory] { return work.isCancelled() || memory.isClosed(); };
    return { std::move(stop), &m_lengths->kept() };
}

int MediaPool::threadsPerJob(int jobs)
{
    const int cores = std::max(1, QThread::idealThreadCount());
    const int running = std::clamp(jobs, 1, cores);
    return std::max(1, cores / running);
}

void MediaPool::setIdleHook(std::function<void()> hook)
{
    const QMutexLocker locker(&m_state->lock);
    m_state->hook = std::move(hook);
}

void MediaPool::begin()
{
    ++m_state->busy;
}

MediaPool::Ending::~Ending()
{
    if (!m_state || --m_state->busy > 0)
        return;
    // Not on this thread: the work's result is delivered meanwhile. The timer goes only with
    // the lock held, so a call posted to it here is either run or dropped with it.
    const QMutexLocker locker(&m_state->lock);
    if (QTimer* idle = m_state->idle)
        QMetaObject::invokeMethod(idle, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}
