#include "media/budget/CodecJob.h"

#include "media/budget/ThreadLadder.h"

#include <QMutex>
#include <QThread>
#include <algorithm>
#include <atomic>

namespace {
std::atomic<int> jobsAlive { 0 };

// The jobs whose threads are settled and whose work has not ended, and the encoder threads they
// hold.
QMutex claimLock;
int jobsRunning = 0;
int threadsClaimed = 0;

} // namespace

int CodecJob::machineCores()
{
    return std::max(1, QThread::idealThreadCount());
}

CodecJob::Threads CodecJob::Threads::forEncoder(int encoder, bool slices)
{
    encoder = std::max(1, encoder);
    const int decoder = std::max(1, (2 * encoder + 2) / 3);
    return { encoder, { decoder, slices && decoder > 1 } };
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

CodecJob::Memory CodecJob::memoryFor(qint64 total, const Bytes& bytes, bool slices)
{
    const qint64 one = bytes(Threads::forEncoder(1));
    return { total, one, bytes(Threads::forEncoder(2, slices)) - one };
}

QList<CodecJob::Threads> CodecJob::choices(Threads wanted, bool slices)
{
    const ThreadLadder::KeepUp keepUp
        = [](int encoder) { return Threads::forEncoder(encoder).decoder.count; };
    QList<Threads> list;
    for (const ThreadLadder::Rung& rung :
        ThreadLadder::of({ wanted.encoder, wanted.decoder }, slices, keepUp))
        list << Threads { rung.own, rung.decoder };
    return list;
}

CodecJob::Threads CodecJob::alone(int cores, bool slices)
{
    cores = std::max(1, cores);
    return { 1, { slices ? cores : 1, slices && cores > 1 } };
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

CodecJob::Claim::Claim(const Memory& memory, const Bytes& bytes, bool slices, MediaBudget::Share& share,
    const std::optional<Threads>& lone)
{
    const QMutexLocker locker(&claimLock);
    if (lone) {
        m_threads = *lone;
    } else {
        const Threads wanted
            = threadsFor(alive(), jobsRunning, threadsClaimed, machineCores(), maxRunning(), memory);
        // Each thread beyond the first is paid for from memory that no waiting share would wait
        // longer for (MediaBudget::Share::grow), or not taken; the last choice, one thread each,
        // is what the share holds already.
        for (const Threads& choice : choices(wanted, slices)) {
            m_threads = choice;
            if (share.grow(bytes(choice) - share.bytes()))
                break;
        }
    }
    ++jobsRunning;
    threadsClaimed += m_threads.encoder;
}

CodecJob::Claim::~Claim()
{
    release();
}

void CodecJob::Claim::release()
{
    if (!m_held.exchange(false))
        return;
    const QMutexLocker locker(&claimLock);
    --jobsRunning;
    threadsClaimed -= m_threads.encoder;
}
