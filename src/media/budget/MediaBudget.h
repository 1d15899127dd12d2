#pragma once

#include "library/Cancellation.h"

#include <memory>
#include <qcoro/qcorotask.h>

// The memory of the process that all media work takes its bytes from, in shares that are waited
// for (without holding a thread) until they are free, and given back when they go: every piece of
// media work takes the bytes its file's headers and its settings say (a photo's decode, a clip's
// decoder, scaler and encoder with the frames they hold, a video frame's grab, a still for the
// screen), so that a batch of any mix of files holds no more than the budget at once. Work holds
// its share only while it runs: it takes what it needs at once, as its last step before it starts
// (a turn, MediaTurns, comes before the memory), and while it holds memory it waits for nothing
// but a thread of the media pool, whose work never waits: so every share comes back and every
// wait ends. Work that needs more than
// the whole budget runs alone. A copy is a handle to the same budget: the media pool keeps one,
// the still cache another. Taken on the main thread; shares may end, shrink or grow on any thread.
class MediaBudget {
public:
    // The memory of the app's media work. With what the app holds besides (its screens, the
    // stills they show, the libraries), the process stays within a gigabyte whatever a batch
    // holds. Two progressive JPEGs of 12000 × 9000 (324 MB of coefficients each) fit, three do
    // not; a progressive 16000 × 16000 one (768 MB) fits alone; so do eight clips of a 1080p
    // camera being fitted at once, one encoder thread each.
    static constexpr qint64 DEFAULT_BYTES = 800LL * 1024 * 1024;

    // Whose work it is, in the order their waiting shares go: a person's (a still on the screen)
    // before every waiting background one (sampling, fitting a video), and those before every
    // waiting share of the last turn: short work of one thread (a photo's still clip), so that a
    // batch's long work does not start behind it and then run on while the cores stand idle.
    enum class Turn { person, background, last };

    // Bytes taken from a budget, given back when it goes (or at release()). Moved, never copied.
    class Share {
    public:
        Share() = default;
        ~Share();
        Share(Share&& other) noexcept;
        Share& operator=(Share&& other) noexcept;
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

        qint64 bytes() const { return m_bytes; }
        // Whether the budget was closed: the work should stop.
        bool stopped() const;
        void release();
        // Gives back all but `keep` of its bytes (what the work still holds once its larger part
        // is over).
        void shrink(qint64 keep);
        // Takes `more` bytes at once when they are free and no waiting share would wait longer
        // for them; false, taking nothing, otherwise (also for a share beyond the budget, whose
        // work runs alone). For work that can do with less (fewer threads): it stands behind every
        // waiting share of its turn or an earlier one that could be handed out beside it as it
        // is, unless the bytes still leave room for that share. Those of a later turn go after
        // its turn anyway (a video's fitting takes its threads before the photos' still clips
        // waiting for memory), and a share to run alone, or too large to run beside it, waits for
        // its bytes to come back whatever it holds meanwhile.
        bool grow(qint64 more);

    private:
        friend class MediaBudget;
        struct State;
        Share(std::shared_ptr<State> state, qint64 bytes, Turn turn);
        std::shared_ptr<State> m_state;
        qint64 m_bytes = 0;
        Turn m_turn = Turn::background;
    };

    // A budget of `bytes` in a machine of `machineBytes` of memory (physicalMemory()).
    explicit MediaBudget(qint64 bytes = DEFAULT_BYTES, qint64 machineBytes = physicalMemory());

    // The machine's memory, as its system tells (0 when it does not).
    static qint64 physicalMemory();

    qint64 total() const;
    qint64 machine() const;
    // The bytes taken and not yet given back.
    qint64 held() const;
    // Whether some work waits for a share.
    bool isWaitedFor() const;

    // `bytes` of the budget, once they are free. Those of the person's turn are handed out first,
    // then those of the background, then those of the last turn, each in the order asked; a share
    // that does not fit lets a later, smaller one of its turn go first, but no share goes before
    // one of an earlier turn still waiting. A share larger than the whole budget (work that needs more even
    // with one thread) is handed out once nothing else holds memory, and nothing after it in line goes before
    // it, so its work runs alone. Throws Cancellation::Cancelled when the budget is closed or `calledOff` is
    // cancelled before the bytes are free, and MediaError ("too large: …") for more bytes than the machine's
    // memory, which no wait would free.
    QCoro::Task<Share> take(qint64 bytes, Turn turn, Cancellation calledOff = {}) const;

    // Ends every wait (with Cancellation::Cancelled), refuses every later take, and tells the
    // shares held that their work should stop. For the app's quit.
    void close() const;
    bool isClosed() const;

private:
    std::shared_ptr<Share::State> m_state;
};
