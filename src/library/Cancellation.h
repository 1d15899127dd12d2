#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

// A flag that tells long work that nobody wants its result any more: the user signed out, or
// the screen the work was for was reset. Copies share one flag, so the one who starts the work
// keeps a copy to cancel and hands the others down; the work checks it between its steps and in
// its media jobs, and stops with Cancelled. Work that waits on something outside (a request in
// flight) can also be told at once, through whenCancelled(). Cancelling cannot be undone; start
// anew with a new Cancellation. Safe to check from any thread.
class Cancellation {
public:
    // Thrown by check() once the flag is set: the work ended early, with no result and no fault.
    class Cancelled : public std::exception {
    public:
        const char* what() const noexcept override { return "cancelled"; }
    };

    // Keeps a callback of whenCancelled() registered; it is forgotten when this goes.
    class Subscription {
    public:
        Subscription() = default;
        ~Subscription();
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;

    private:
        friend class Cancellation;
        struct State;
        Subscription(std::shared_ptr<State> state, long long id);
        void reset();
        std::shared_ptr<State> m_state;
        long long m_id = 0;
    };

    // A flag of its own, not set.
    Cancellation();

    void cancel() const;
    bool isCancelled() const;
    // Throws Cancelled once the flag is set.
    void check() const;
    // Calls `callback` once when the flag is set, on the thread that sets it (at once, here, when
    // it is set already), unless the subscription is gone by then. The callback must not cancel
    // or subscribe to this flag; to act on another thread, it posts there.
    [[nodiscard]] Subscription whenCancelled(std::function<void()> callback) const;

    // Whether `error` is a Cancelled.
    static bool isCancellation(const std::exception_ptr& error);

private:
    std::shared_ptr<Subscription::State> m_state;
};
