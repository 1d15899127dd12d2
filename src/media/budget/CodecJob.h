#pragma once

#include "library/Cancellation.h"
#include "media/budget/FreedMemory.h"
#include "media/budget/MediaBudget.h"
#include "media/budget/MediaPool.h"
#include "media/read/StreamDecoder.h"

#include <QList>
#include <QThreadPool>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>
#include <utility>

// One file's work with a picture encoder (a fitted clip), the part of the media work that holds
// the most memory: an encoder of the clip size with its look-ahead and reference frames, a
// decoder's frames and the pictures in between. At most maxRunning() jobs work at once, one a
// core, each in a turn of its own (MediaPool::codecTurns()); in its turn a job takes the memory it
// holds with one thread each for its encoder and decoder from the media budget, waiting for it
// without holding a thread, so that a batch of any length and mix stays within the budget. A job
// whose work needs more than the whole budget even then runs alone (MediaBudget), its decoder
// with slice threads where its stream allows them.
//
// A batch makes one CodecJob per file when it starts the file, before the first job's work
// runs, and drops it when the file's codec work is over. A job's codec threads are settled as
// soon as its turn and its memory are granted, on the thread that asked, before its work is
// handed to the codec threads: so they are decided by the order things were asked for, never by
// how soon a codec thread picks the work up, and whoever asks after the job has settled (a
// batch's photos, see Settled) cannot take the memory its further threads are paid from. It
// takes its share of the encoder threads that the jobs settled then leave free, shared with the
// jobs that are to start beside it (every job alive, up to maxRunning()). A long batch runs one
// job a core with one encoder thread each, the fastest way through many files. With fewer jobs
// than that, the memory they leave unused pays for more threads a job: the jobs together then
// hold up to half as many encoder threads again as there are cores, since a job's own thread
// decodes, and its encoder waits for pictures at its start and drains alone at its end, so one
// thread a core would leave cores idle. A further thread is taken only from memory that is free
// and that no waiting share would wait longer for (MediaBudget::Share::grow: a person's, another
// job's; not a photo's still clip, which goes after the jobs); otherwise the job works with fewer
// (choices()): a decoder whose frame threads would hold too many pictures works with slice
// threads where its stream allows them, else with fewer frame threads. So a job that starts when
// another ends takes over that one's threads, a small batch keeps every core busy, and a clip of
// large pictures is made with the threads its memory allows.
class CodecJob {
public:
    struct Threads {
        int encoder = 1;
        StreamDecoder::Threads decoder;
        bool operator==(const Threads&) const = default;
        // An encoder's threads and the decoder's (frame) threads that keep up with it: two thirds
        // as many (at least one), since the decoder works from the job's own thread, where it
        // also scales the pictures; with `slices`, as many slice threads.
        static Threads forEncoder(int encoder, bool slices = false);
    };
    // What a job's work holds with the threads given (MemoryCost).
    using Bytes = std::function<qint64(Threads)>;
    // The memory a job's threads are planned with: the budget's, what the job holds with one
    // thread each for its encoder and decoder, and what each further encoder thread adds with
    // its decoder's (slice threads, with `slices`).
    struct Memory {
        qint64 total = 0;
        qint64 job = 0;
        qint64 thread = 0;
    };

    // A job whose work runs on `media`'s codec threads.
    explicit CodecJob(MediaPool& media);
    ~CodecJob();
    CodecJob(const CodecJob&) = delete;
    CodecJob& operator=(const CodecJob&) = delete;

    // The memory the threads of a job that holds `bytes` are planned with, in a budget of `total`;
    // `slices`: whether its decoder may work with slice threads.
    static Memory memoryFor(qint64 total, const Bytes& bytes, bool slices = false);

    // The threads a job that wants `wanted` tries, most wanted first, until the memory for them
    // is free (ThreadLadder, its own threads the encoder's): `wanted`; then, where the decoder may
    // work with slice threads (`slices`), as many slice threads with fewer and fewer encoder
    // threads; then fewer encoder threads with the decoder threads that keep up with them; last
    // one thread each.
    static QList<Threads> choices(Threads wanted, bool slices);
    // The threads of a job whose work needs more than the whole budget with one thread each: it
    // runs alone, with one encoder thread, and a decoder of one slice thread a core where it may
    // work with slice threads (they hold no more pictures than one thread), else of one thread.
    static Threads alone(int cores, bool slices);

    // How many jobs run at once on `cores` cores: one a core, at least one.
    static int maxRunning(int cores);
    // maxRunning() for this machine.
    static int maxRunning();
    // Jobs made and not yet dropped, in the whole process.
    static int alive();

    // The threads of a job that starts while `alive` jobs are alive and `running` others hold
    // their threads (settled, their work under way or about to be) with `claimed` encoder threads
    // among them, on `cores` cores with at most `maxRunning` jobs at once. The encoders of the
    // jobs that run together hold one thread each, and beyond that as many as `memory` pays for
    // (each job reckoned at this one's figures), up to half as many again as there are cores. The
    // encoder takes its share of what is free: at least one thread, at most one a core; the
    // decoder gets Threads::forEncoder's.
    static Threads threadsFor(int alive, int running, int claimed, int cores, int maxRunning, Memory memory);

    // What a job tells its caller, on the caller's thread, once its threads are settled with
    // their memory, or as it starts to wait for a codec turn (none is free): from then on, work
    // that asks for memory after it takes nothing the job's threads were to be paid from, or
    // waits behind it. Not told when the job is called off or refused first.
    using Settled = std::function<void()>;

    // Runs `work(Threads)` on the media pool's codec threads in a turn of its own among the codec
    // jobs, once the memory `bytes` says it holds with one thread each is free (or, beyond the
    // whole budget, once nothing else holds memory), with the threads settled as that memory is
    // granted; the turn and the memory go back as soon as the work ends. `slices`: whether the
    // work's decoder may work with slice threads (its stream allows them); `settled`: see
    // Settled. Yields what the work returns or throws what it throws; throws
    // Cancellation::Cancelled when `calledOff` is cancelled (or the pool closed) while it waits,
    // and MediaError ("too large: …") when its work would hold more than the machine's memory.
    // Pass a named lambda (see MediaPool::run).
    template <typename Work>
    QCoro::Task<std::invoke_result_t<std::decay_t<Work>, Threads>> run(
        Work work, Bytes bytes, Cancellation calledOff = {}, bool slices = false, Settled settled = {}) const
    {
        return runInTurn(
            m_media, std::move(work), std::move(bytes), std::move(calledOff), slices, std::move(settled));
    }

private:
    // The cores a job's encoder holds, from the moment its memory is granted to its work's end,
    // and the memory its further threads hold beside `share`. A job that runs alone works with
    // `lone`'s threads. Made on the thread that asked, ended on a codec thread (or wherever work
    // dropped unrun goes).
    class Claim {
    public:
        Claim(const Memory& memory, const Bytes& bytes, bool slices, MediaBudget::Share& share,
            const std::optional<Threads>& lone);
        ~Claim();
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        const Threads& threads() const { return m_threads; }
        // Its threads no longer count among the jobs'; once only.
        void release();

    private:
        Threads m_threads;
        std::atomic<bool> m_held { true };
    };

    // Not a member's coroutine: it holds nothing of the job, which may go before it ends.
    template <typename Work>
    static QCoro::Task<std::invoke_result_t<std::decay_t<Work>, Threads>> runInTurn(
        MediaPool* media, Work work, Bytes bytes, Cancellation calledOff, bool slices, Settled settled)
    {
        // The turn first, then the memory: work that holds memory never waits for a turn. A take
        // that is not over at once (the tasks run eagerly up to their first wait) waits for a turn
        // that another job holds: the caller hears of it now, not when that job ends.
        const MediaTurns turns = media->codecTurns();
        QCoro::Task<MediaTurns::Turn> takingTurn = turns.take(calledOff);
        if (!takingTurn.isReady() && settled)
            std::exchange(settled, nullptr)();
        MediaTurns::Turn turnTaken = co_await takingTurn;
        const MediaBudget memory = media->memory();
        const Memory planned = memoryFor(memory.total(), bytes, slices);
        std::optional<Threads> lone;
        qint64 least = planned.job;
        if (least > memory.total()) {
            lone = alone(machineCores(), slices);
            least = bytes(*lone);
        }
        MediaBudget::Share taken = co_await memory.take(least, MediaBudget::Turn::background, calledOff);
        // The turn, the memory and the threads are given back as soon as the work ends, or with
        // the work should the pool drop it unrun.
        const auto share = std::make_shared<MediaBudget::Share>(std::move(taken));
        const auto turn = std::make_shared<MediaTurns::Turn>(std::move(turnTaken));
        // Settled here, as the memory is granted and before anyone told below may ask for theirs.
        const auto claim = std::make_shared<Claim>(planned, bytes, slices, *share, lone);
        if (settled)
            std::exchange(settled, nullptr)();
        auto started = [work = std::move(work), lone, share, turn, claim]() mutable {
            struct GiveBack {
                Claim& claim;
                MediaBudget::Share& share;
                MediaTurns::Turn& turn;
                // The threads first: a job granted the turn or the memory counts them free.
                ~GiveBack()
                {
                    claim.release();
                    share.release();
                    turn.release();
                }
            };
            const GiveBack giveBack { *claim, *share, *turn };
            // Its peak is the process's: nothing earlier work freed may lie beside it.
            if (lone)
                FreedMemory::handBack();
            return work(claim->threads());
        };
        co_return co_await media->runOn(media->codecThreads(), std::move(started));
    }

    static int machineCores();

    MediaPool* m_media;
};
