#pragma once

#include "library/Cancellation.h"

#include <memory>
#include <qcoro/qcorotask.h>

// Turns of one kind of media work, so that at most a few pieces of it run at once (the codec jobs,
// one a core; the photos made into clips), handed out in the order asked and waited for without
// holding a thread. A turn holds no memory: work takes its turn before its memory (MediaBudget),
// and nothing that holds memory waits for a turn, so the two never wait on each other. A copy is a
// handle to the same turns. Taken on the main thread; turns may end on any thread.
class MediaTurns {
public:
    // One turn, given back when it goes (or at release()). Moved, never copied.
    class Turn {
    public:
        Turn() = default;
        ~Turn();
        Turn(Turn&& other) noexcept;
        Turn& operator=(Turn&& other) noexcept;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

        bool held() const { return m_state != nullptr; }
        void release();

    private:
        friend class MediaTurns;
        struct State;
        explicit Turn(std::shared_ptr<State> state);
        std::shared_ptr<State> m_state;
    };

    explicit MediaTurns(int count);

    int count() const;
    // The turns taken and not yet given back.
    int taken() const;

    // A turn, once one is free. Throws Cancellation::Cancelled when the turns are closed or
    // `calledOff` is cancelled before one is free.
    QCoro::Task<Turn> take(Cancellation calledOff = {}) const;

    // Ends every wait (with Cancellation::Cancelled) and refuses every later take. For the app's
    // quit.
    void close() const;

private:
    std::shared_ptr<Turn::State> m_state;
};
