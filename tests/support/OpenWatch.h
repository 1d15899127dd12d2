#pragma once

#include <QString>

// Counts how often a file is opened, by anyone, while it is watched (through inotify): the way
// to see that a reader opened no file but the one it was given.
class OpenWatch {
public:
    explicit OpenWatch(const QString& path);
    ~OpenWatch();
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // Whether the file is watched at all (it exists and the system allows a watch).
    bool isWatching() const { return m_watch >= 0; }
    // The opens seen since the watch began.
    int opens();

private:
    int m_fd;
    int m_watch = -1;
    int m_opens = 0;
};
