#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// Holds a test server's replies until the test lets them go: a handler on a server thread calls
// wait(), the test calls open(). Opens itself when it goes, so a server stopped after it does not
// wait for replies nobody holds any more.
class ReplyGate {
public:
    ~ReplyGate() { open(); }

    // Blocks until the gate opens, or gives up after a minute.
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::minutes(1), [this] { return m_open; });
    }
    void open()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};
