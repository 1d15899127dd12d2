#pragma once

#include "library/Cancellation.h"

#include <memory>
#include <qcoro/qcorotask.h>

// The memory every picture decode of the app takes its share from, whichever pool it runs on: a
// decode first takes the bytes its headers say it will hold, waiting (without holding a thread)
// until they are free, and gives them back when it ends. So a batch of large photos decodes a
// few at a time instead of all at once, and a still for the screen waits for memory, not for a
// thread. A copy is a handle to the same budget: the media pool keeps one, the still cache
// another. Taken on the main thread; shares may end on any thread.
class DecodeBudget {
public:
    // Two progressive JPEGs of 12000 × 9000 (324 MB of coefficients each) fit, three do not; a
    // progressive 16000 × 16000 one (768 MB) fits alone.
    static constexpr qint64 DEFAULT_BYTES = 896LL * 1024 * 1024;

    // Whose decode it is: a person's (a still on the screen) goes before every waiting
    // background one (sampling, fitting).
    enum class Turn { person, background };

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
        // Whether the budget was closed: the decode should stop.
        bool stopped() const;
        void release();

    private:
        friend class DecodeBudget;
        struct State;
        Share(std::shared_ptr<State> state, qint64 bytes);
        std::shared_ptr<State> m_state;
        qint64 m_bytes = 0;
    };

    explicit DecodeBudget(qint64 bytes = DEFAULT_BYTES);

    qint64 total() const;
    // The bytes taken and not yet given back.
    qint64 held() const;

    // `bytes` of the budget, once they are free. Those of the person's turn are handed out in the
    // order asked, then those of the background; a background decode that does not fit lets a
    // later, smaller one go first, but none goes before a person's decode still waiting. Throws
    // Cancellation::Cancelled when the budget is closed or `calledOff` is cancelled before the
    // bytes are free, and std::invalid_argument for more bytes than the whole budget (callers
    // refuse such a decode themselves).
    QCoro::Task<Share> take(qint64 bytes, Turn turn, Cancellation calledOff = {}) const;

    // Ends every wait (with Cancellation::Cancelled), refuses every later take, and tells the
    // shares held that their decodes should stop. For the app's quit.
    void close() const;
    bool isClosed() const;

private:
    std::shared_ptr<Share::State> m_state;
};
