#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <type_traits>
#include <utility>

// Runs a QCoro task to its end on the calling (main) thread's event loop and yields what it
// returned, or rethrows what it threw. QCoro's own waitFor hangs on a throwing task.
namespace TaskRunner {

namespace detail {
// Shared with the wrapper coroutine, so a run that gives up early leaves it nothing dangling.
template <typename T> struct State {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;
    QPointer<QEventLoop> loop;
};

template <typename T> QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<State<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->result.emplace(true);
        } else {
            state->result.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}
} // namespace detail

// Waits at most timeoutMs for the task, then throws std::runtime_error.
template <typename T> T run(QCoro::Task<T>&& task, int timeoutMs = 120'000)
{
    auto state = std::make_shared<detail::State<T>>();
    auto wrapper = detail::capture<T>(std::move(task), state);
    if (!state->done) {
        // Sleeps in the event loop until the task ends or the time is up, burning no core.
        QEventLoop loop;
        state->loop = &loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        state->loop = nullptr;
        if (!state->done)
            throw std::runtime_error("TaskRunner: the task did not finish in time");
    }
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->result);
}

} // namespace TaskRunner
