#include "media/PendingFile.h"

#include "media/MediaError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Set as the library loads, with the process: a temporary file changed before then belongs to a
// writer of an earlier run.
const QDateTime processStart = QDateTime::currentDateTimeUtc();

// The temporary files of this process's writers that are not finished yet. Creating one and
// looking for stale ones hold the lock, so no sweep sees a new file before it is listed here.
QMutex& liveLock()
{
    static QMutex lock;
    return lock;
}
QSet<QString>& liveFiles()
{
    static QSet<QString> files;
    return files;
}

// How a temporary file is listed: one spelling for every way of naming its folder.
QString liveKey(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString temporaryTemplate(const QFileInfo& final)
{
    return final.dir().filePath(QStringLiteral(".%1.XXXXXX").arg(final.fileName()));
}

MediaError fileError(const QString& step, const QString& path)
{
    const int error = errno;
    return MediaError(
        -error, QStringLiteral("%1 %2: %3").arg(step, path, QString::fromLocal8Bit(std::strerror(error))));
}
} // namespace

PendingFile::PendingFile(QString finalPath, Existing existing)
    : m_finalPath(std::move(finalPath))
    , m_existing(existing)
{
    QTemporaryFile file(temporaryTemplate(QFileInfo(m_finalPath)));
    file.setAutoRemove(false);
    {
        const QMutexLocker locker(&liveLock());
        if (!file.open())
            throw MediaError(-1,
                QStringLiteral("create a temporary file for %1: %2").arg(m_finalPath, file.errorString()));
        m_path = file.fileName();
        liveFiles().insert(liveKey(m_path));
    }
    // Temporary files start private; the finished file gets the usual permissions.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

PendingFile::~PendingFile()
{
    if (!m_committed)
        QFile::remove(m_path);
    const QMutexLocker locker(&liveLock());
    liveFiles().remove(liveKey(m_path));
}

void PendingFile::commit()
{
    const QByteArray from = QFile::encodeName(m_path);
    const QByteArray to = QFile::encodeName(m_finalPath);
    if (m_existing == Existing::replace) {
        if (std::rename(from.constData(), to.constData()) != 0)
            throw fileError(QStringLiteral("rename to"), m_finalPath);
    } else if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        // File systems that cannot rename without replacing (NFS among them) can still make a
        // second name only where there is none.
        if (errno != EINVAL && errno != ENOSYS)
            throw fileError(QStringLiteral("rename to"), m_finalPath);
        if (::link(from.constData(), to.constData()) != 0)
            throw fileError(QStringLiteral("link to"), m_finalPath);
        ::unlink(from.constData());
    }
    m_committed = true;
    const QMutexLocker locker(&liveLock());
    liveFiles().remove(liveKey(m_path));
}

void PendingFile::removeStale(const QString& folder, const QString& prefix, const QString& suffix)
{
    // "." + final name + "." + the six letters QTemporaryFile puts for XXXXXX.
    const QRegularExpression pattern(
        QStringLiteral("^\\.%1.*%2\\.[A-Za-z0-9]{6}$")
            .arg(QRegularExpression::escape(prefix), QRegularExpression::escape(suffix)));
    const QMutexLocker locker(&liveLock());
    const QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        if (pattern.match(info.fileName()).hasMatch() && !liveFiles().contains(liveKey(info.filePath()))
            && info.lastModified() < processStart)
            QFile::remove(info.filePath());
    }
}
