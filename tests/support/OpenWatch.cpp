/*
 * Counts IN_OPEN events on one path through a nonblocking inotify descriptor; opens() drains
 * whatever has queued and adds it to a running total.
 */
#include "support/OpenWatch.h"

#include <QFile>
#include <cstddef>
#include <sys/inotify.h>
#include <unistd.h>

OpenWatch::OpenWatch(const QString& path)
    : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (m_fd >= 0)
        m_watch = ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN);
}

OpenWatch::~OpenWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int OpenWatch::opens()
{
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        // Nonblocking, so an empty queue ends the loop with -1 instead of waiting; a failed init
        // reads nothing.
        const ssize_t length = m_fd >= 0 ? ::read(m_fd, buffer, sizeof buffer) : -1;
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & IN_OPEN)
                ++m_opens;
            // Events vary in length: a header followed by len bytes of name.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return m_opens;
}
