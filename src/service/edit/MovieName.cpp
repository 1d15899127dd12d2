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
{
    const QDir dir(folder);
    const QString stem = prefix + time.toString(QStringLiteral("yyyyMMddHHmmss"));
    const QMutexLocker locker(&heldLock());
    for (int number = 1;; ++number) {
        const QString name = number == 1
            ? stem + extension
            : QStringLiteral("%1_%2%3").arg(stem, QString::number(number), extension);
        if (!taken(dir, name)) {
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
