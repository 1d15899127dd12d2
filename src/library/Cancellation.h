#pragma once

#include <atomic>
#include <exception>
#include <memory>

// A flag that tells long work that nobody wants its result any more: the user signed out, or
// the screen the work was for was reset. Copies share one flag, so the one who starts the work
// keeps a copy to cancel and hands the others down; the work checks it between its steps and in
// its media jobs, and stops with Cancelled. Cancelling cannot be undone; start anew with a new
// Cancellation. Safe to check from any thread.
class Cancellation {
public:
    // Thrown by check() once the flag is set: the work ended early, with no result and no fault.
    class Cancelled : public std::exception {
    public:
        const char* what() const noexcept override { return "cancelled"; }
    };

    // A flag of its own, not set.
    Cancellation();

    void cancel() const;
    bool isCancelled() const;
    // Throws Cancelled once the flag is set.
    void check() const;

    // Whether `error` is a Cancelled.
    static bool isCancellation(const std::exception_ptr& error);

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};
