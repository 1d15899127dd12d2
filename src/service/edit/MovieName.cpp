/*
 * Picks a free movie name and holds it in a process-wide set for as long as the object lives. The
 * whole search runs under the set's lock, so two renders of this process never get the same name.
 * takeNext gives up the current hold and probes onward; the destructor releases the hold.
 */
#include "service/edit/MovieName.h"

#include "library/LockedPathSet.h"
#include "library/TemporaryName.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace {
// The names that renders of this process hold: chosen, not yet written.
LockedPathSet& heldNames()
{
    static LockedPathSet paths;
    return paths;
}

bool taken(const QDir& folder, const QString& name, const QSet<QString>& held)
{
    const QFileInfo file(folder.filePath(name));
    // QFileInfo says a dangling symlink does not exist, yet its name is still taken.
    if (file.exists() || file.isSymLink() || held.contains(file.filePath()))
        return true;
    // A writer's temporary file for the name.
    const QRegularExpression writing = TemporaryName::of(name);
    // Only entries whose names start with a dot are tested against the writer's pattern.
    const QStringList hidden
        = folder.entryList({ QStringLiteral(".*") }, QDir::Files | QDir::Hidden | QDir::System);
    return std::any_of(hidden.begin(), hidden.end(),
        [&writing](const QString& other) { return writing.match(other).hasMatch(); });
}
} // namespace

MovieName::MovieName(const QString& folder, const QDateTime& time)
    : m_folder(folder)
    , m_stem(prefix + time.toString(QStringLiteral("yyyyMMddHHmmss")))
{
    take(1);
}

const QString& MovieName::takeNext()
{
    take(m_number + 1);
    return m_path;
}

void MovieName::take(int from)
{
    const QDir dir(m_folder);
    heldNames().with([&](QSet<QString>& held) {
        // Drops this object's previous hold, which takeNext gives up; in the constructor m_path is
        // still empty.
        held.remove(m_path);
        for (int number = from;; ++number) {
            // Number 1 has no suffix; number 3 gives the stem plus "_3.mov".
            const QString name = number == 1
                ? m_stem + extension
                : QStringLiteral("%1_%2%3").arg(m_stem, QString::number(number), extension);
            if (!taken(dir, name, held)) {
                m_number = number;
                m_path = dir.filePath(name);
                held.insert(m_path);
                return;
            }
        }
    });
}

MovieName::~MovieName()
{
    heldNames().with([this](QSet<QString>& held) { held.remove(m_path); });
}
