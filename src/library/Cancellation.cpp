/*
 * A Cancellation, its copies and every live Subscription share one State: an atomic flag and,
 * under a mutex, a map of callbacks keyed by ascending ids. cancel sets the flag once, takes the
 * callbacks out under the lock and calls them after releasing it. whenCancelled either registers
 * under the same lock or calls at once. A Subscription erases its entry when destroyed or assigned
 * over, and holding the State keeps it alive after every Cancellation is gone.
 */
#include "library/Cancellation.h"

#include <map>
#include <mutex>
#include <vector>

struct Cancellation::Subscription::State {
    std::atomic<bool> flag = false;
    std::mutex mutex;
    long long nextId = 1;
    std::map<long long, std::function<void()>> callbacks;
};

Cancellation::Subscription::Subscription(std::shared_ptr<State> state, long long id)
    : m_state(std::move(state))
    , m_id(id)
{
}

Cancellation::Subscription::~Subscription()
{
    reset();
}

// Moving leaves other.m_state null, so the moved-from subscription's destructor erases nothing.
Cancellation::Subscription::Subscription(Subscription&& other) noexcept
    : m_state(std::move(other.m_state))
    , m_id(other.m_id)
{
}

Cancellation::Subscription& Cancellation::Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        reset();
        m_state = std::move(other.m_state);
        m_id = other.m_id;
    }
    return *this;
}

void Cancellation::Subscription::reset()
{
    if (!m_state)
        return;
    // Erasing under the lock means that once reset returns, cancel has either already taken this
    // callback or never will see it; erasing an id cancel already removed does nothing.
    const std::lock_guard lock(m_state->mutex);
    m_state->callbacks.erase(m_id);
    m_state.reset();
}

Cancellation::Cancellation()
    : m_state(std::make_shared<Subscription::State>())
{
}

void Cancellation::cancel() const
{
    std::vector<std::function<void()>> due;
    {
        const std::lock_guard lock(m_state->mutex);
        // The exchange under the lock lets only the first cancel collect callbacks; later calls
        // return at once.
        if (m_state->flag.exchange(true))
            return;
        for (auto& [id, callback] : m_state->callbacks)
            due.push_back(std::move(callback));
        m_state->callbacks.clear();
    }
    // The callbacks run after the mutex is released, so a Subscription destroyed inside a callback
    // can lock it without a deadlock.
    for (const auto& callback : due)
        callback();
}

bool Cancellation::isCancelled() const
{
    return m_state->flag.load();
}

void Cancellation::check() const
{
    if (isCancelled())
        throw Cancelled();
}

Cancellation::Subscription Cancellation::whenCancelled(std::function<void()> callback) const
{
    {
        const std::lock_guard lock(m_state->mutex);
        // Testing the flag under the same mutex as cancel means a callback either reaches the map
        // before cancel collects it or is called here; it is never missed.
        if (!m_state->flag.load()) {
            const long long id = m_state->nextId++;
            m_state->callbacks.emplace(id, std::move(callback));
            return Subscription(m_state, id);
        }
    }
    // Already cancelled: called on the caller's thread, after unlocking, and an empty Subscription
    // is returned.
    callback();
    return Subscription();
}

bool Cancellation::isCancellation(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        // Rethrowing is the only way to learn an exception_ptr's type.
        std::rethrow_exception(error);
    } catch (const Cancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}
