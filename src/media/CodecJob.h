#pragma once

#include "media/MediaPool.h"

#include <QThreadPool>
#include <QtGlobal>
#include <qcoro/qcorotask.h>
#include <type_traits>

// One file's work with a picture encoder (a fitted clip), the part of the media work that holds
// the most memory: an encoder of the clip size with its look-ahead and reference frames, a
// decoder's frames and the pictures in between. Measured fitting 1080p camera clips into the clip
// size, a job holds about 160 MB with one thread of its own and some 35 MB more for each further
// thread. Such jobs run on threads of their own, at most maxRunning() at once, so that a batch of
// any length stays within memoryBudget.
//
// A batch makes one CodecJob per file when it starts the file, before the first job's work
// runs, and drops it when the file's codec work is over. The codec threads of a job are settled
// when its work starts: the cores shared among the jobs that run at once (every job alive, at
// most maxRunning()). So the jobs of a small batch together use every core, and a job that starts
// late in a batch, when fewer are left, gets more threads than the first ones got.
class CodecJob {
public:
    struct Threads {
        int encoder = 1;
        int decoder = 1;
        bool operator==(const Threads&) const = default;
    };

    // The memory the codec jobs running at once may hold together, and what one is reckoned at
    // (with the two threads each it gets when four share eight cores).
    static constexpr qint64 memoryBudget = 800LL * 1024 * 1024;
    static constexpr qint64 jobBytes = 200LL * 1024 * 1024;

    CodecJob();
    ~CodecJob();
    CodecJob(const CodecJob&) = delete;
    CodecJob& operator=(const CodecJob&) = delete;

    // How many jobs run at once: as many as memoryBudget holds, at least one, at most one a core.
    static int maxRunning();
    // Jobs made and not yet dropped, in the whole process.
    static int alive();
    // The threads of a job that starts while `alive` jobs are alive, on `cores` cores with at most
    // `maxRunning` jobs at once. The encoder gets the job's share of the cores; the decoder a
    // third of that (at least one), as decoding and scaling a camera clip cost about a third of
    // what encoding its clip costs, and each decoder thread holds frames of its own.
    static Threads threadsFor(int alive, int cores, int maxRunning);
    // threadsFor() for the jobs alive now on this machine.
    static Threads threadsNow();

    // Runs `work(Threads)` on the codec job threads once fewer than maxRunning() jobs' work runs,
    // with the threads settled as it starts; yields what it returns or throws what it throws.
    // Pass a named lambda (see MediaPool::run).
    template <typename Work>
    QCoro::Task<std::invoke_result_t<std::decay_t<Work>, Threads>> run(Work&& work) const
    {
        auto started = [work = std::forward<Work>(work)]() mutable { return work(threadsNow()); };
        return MediaPool::runOn(threads(), std::move(started));
    }

private:
    static QThreadPool* threads();
};
