#pragma once

#include "media/MediaPool.h"

#include <QThreadPool>
#include <QtGlobal>
#include <qcoro/qcorotask.h>
#include <type_traits>

// One file's work with a picture encoder (a fitted clip), the part of the media work that holds
// the most memory: an encoder of the clip size with its look-ahead and reference frames, a
// decoder's frames and the pictures in between. Such jobs run on threads of their own, at most
// maxRunning() at once, so that a batch of any length stays within memoryBudget.
//
// A batch makes one CodecJob per file when it starts the file, before the first job's work
// runs, and drops it when the file's codec work is over. A job's codec threads are settled when
// its work starts: it takes its share of the encoder threads that the jobs running then leave
// free, shared with the jobs that are to start beside it (every job alive, up to maxRunning()).
// A long batch runs one job a core with one encoder thread each, the fastest way through many
// files. With fewer jobs than that, the memory they leave unused pays for more threads a job:
// the jobs together then hold up to half as many encoder threads again as there are cores, since
// a job's own thread decodes, and its encoder waits for pictures at its start and drains alone at
// its end, so one thread a core would leave cores idle. So a job that starts when another ends
// takes over that one's threads, and a small batch keeps every core busy.
class CodecJob {
public:
    struct Threads {
        int encoder = 1;
        int decoder = 1;
        bool operator==(const Threads&) const = default;
    };

    // What the codec jobs running at once may hold together, and what a job is reckoned at: a job
    // fitting a 1080p camera clip into the clip size with one encoder and one decoder thread was
    // measured at about 110 MB; each further encoder thread, with its share of decoder threads,
    // adds some 25 MB.
    static constexpr qint64 memoryBudget = 880LL * 1024 * 1024;
    static constexpr qint64 jobBytes = 110LL * 1024 * 1024;
    static constexpr qint64 threadBytes = 25LL * 1024 * 1024;

    // A job whose work runs on `media`'s codec threads.
    explicit CodecJob(MediaPool& media);
    ~CodecJob();
    CodecJob(const CodecJob&) = delete;
    CodecJob& operator=(const CodecJob&) = delete;

    // How many jobs run at once on `cores` cores: as many as memoryBudget holds, at least one, at
    // most one a core.
    static int maxRunning(int cores);
    // maxRunning() for this machine.
    static int maxRunning();
    // Jobs made and not yet dropped, in the whole process.
    static int alive();

    // The threads of a job that starts while `alive` jobs are alive and `running` others run with
    // `claimed` encoder threads among them, on `cores` cores with at most `maxRunning` jobs at
    // once. The encoders of the jobs that run together hold one thread each, and beyond that as
    // many as memoryBudget pays for, up to half as many again as there are cores. The encoder
    // takes its share of what is free: at least one thread, at most one a core. The decoder gets
    // two thirds of that (at least one): it must keep up with the encoder from the job's own
    // thread, where it also scales the pictures.
    static Threads threadsFor(int alive, int running, int claimed, int cores, int maxRunning);

    // Runs `work(Threads)` on the media pool's codec job threads once fewer than maxRunning() jobs' work
    // runs, with the threads settled as it starts; yields what it returns or throws what it throws. Pass a
    // named lambda (see MediaPool::run).
    template <typename Work>
    QCoro::Task<std::invoke_result_t<std::decay_t<Work>, Threads>> run(Work&& work) const
    {
        auto started = [work = std::forward<Work>(work)]() mutable {
            const Claim claim;
            return work(claim.threads);
        };
        return m_media.runOn(m_media.codecThreads(), std::move(started));
    }

private:
    // The cores a running job's encoder holds, from its start to its end.
    struct Claim {
        Claim();
        ~Claim();
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        Threads threads;
    };

    MediaPool& m_media;
};
