#pragma once

#include <QtGlobal>
#include <atomic>

// How code that is handed no object reaches the one the application's owner made: the owner
// publishes each of its objects for as long as it holds it, and `T::shared()` style accessors
// read it here. Nothing is made here and nothing outlives its owner; asking while no owner holds
// a `T` is a fault of the caller. A test that makes its own owner publishes its own objects, and
// the one published before comes back when it ends.
template <typename T> class Reachable {
public:
    explicit Reachable(T& object)
        : m_previous(s_current.exchange(&object))
    {
    }
    ~Reachable() { s_current.store(m_previous); }
    Reachable(const Reachable&) = delete;
    Reachable& operator=(const Reachable&) = delete;

    // The published object; none when no owner holds one.
    static T* find() { return s_current.load(); }
    static T& get()
    {
        T* object = find();
        Q_ASSERT_X(object, "Reachable", "no owner holds the object asked for");
        if (!object)
            qFatal("No owner holds the object asked for.");
        return *object;
    }

private:
    static inline std::atomic<T*> s_current { nullptr };
    T* m_previous;
};
