#include "service/edit/MovieName.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

namespace {
// The names that renders of this process hold: chosen, not yet written.
QMutex& heldLock()
{
    static QMutex lock;
    return lock;
}
QSet<QString>& held()
{
    static QSet<QString> paths;
    return paths;
}

bool taken(const QDir& folder, const QString& name)
{
    const QFileInfo file(folder.filePath(name));
    if (file.exists() || file.isSymLink() || held().contains(file.filePath()))
        return true;
    // A writer's temporary file for the name: "." + name + "." + its own letters.
    const QStringList writing = folder.entryList(
        { QLatin1Char('.') + name + QStringLiteral(".*") }, QDir::Files | QDir::Hidden | QDir::System);
    return !writing.isEmpty();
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
    const QMutexLocker locker(&heldLock());
    held().remove(m_path);
    for (int number = from;; ++number) {
        const QString name = number == 1
            ? m_stem + extension
            : QStringLiteral("%1_%2%3").arg(m_stem, QString::number(number), extension);
        if (!taken(dir, name)) {
            m_number = number;
            m_path = dir.filePath(name);
            held().insert(m_path);
            return;
        }
    }
}

MovieName::~MovieName()
{
    const QMutexLocker locker(&heldLock());
    held().remove(m_path);
}
