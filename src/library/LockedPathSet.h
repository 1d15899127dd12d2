#pragma once

#include <QMutex>
#include <QSet>
#include <QString>

// A set of paths that the threads of the process share, used only under its lock: each use is one
// step, so a check and the insertion it leads to cannot be split by another thread.
class LockedPathSet {
public:
    // Runs `work` with the set (QSet<QString>&) while holding the lock and yields what it yields.
    template <typename Work> decltype(auto) with(Work&& work)
    {
        const QMutexLocker locker(&m_lock);
        return work(m_paths);
    }

private:
    QMutex m_lock;
    QSet<QString> m_paths;
};
