#include "media/PendingFile.h"

#include "media/MediaError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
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

MediaError fileError(const QString& step, const QString& path)
{
    const int error = errno;
    return MediaError(
        -error, QStringLiteral("%1 %2: %3").arg(step, path, QString::fromLocal8Bit(std::strerror(error))));
}

// Renames `from` to `to` unless a file has that name; false when one has. File systems that
// cannot rename without replacing (NFS among them) can still make a second name only where
// there is none. Throws MediaError.
bool placeKeeping(const QByteArray& from, const QString& to)
{
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        throw fileError(QStringLiteral("rename to"), to);
    if (::link(from.constData(), target.constData()) != 0) {
        if (errno == EEXIST)
            return false;
        throw fileError(QStringLiteral("link to"), to);
    }
    ::unlink(from.constData());
    return true;
}
} // namespace

PendingFile::PendingFile(QString finalPath, Existing existing, NextName nextName)
    : m_finalPath(std::move(finalPath))
    , m_existing(existing)
    , m_nextName(std::move(nextName))
{
    const QFileInfo final(m_finalPath);
    const QString stem = final.dir().filePath(QStringLiteral(".%1.").arg(final.fileName()));
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QMutexLocker locker(&liveLock());
    for (int attempt = 0;; ++attempt) {
        QString path = stem;
        for (int k = 0; k < 6; ++k)
            path += QLatin1Char(
                letters[QRandomGenerator::global()->bounded(static_cast<int>(sizeof letters) - 1)]);
        // Created as any new file of the user's: what the umask (or the folder's default access
        // list) leaves of read and write for all.
        const int fd
            = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            m_path = std::move(path);
            liveFiles().insert(liveKey(m_path));
            return;
        }
        if (errno != EEXIST || attempt == 100)
            throw fileError(QStringLiteral("create a temporary file for"), m_finalPath);
    }
}

PendingFile::~PendingFile()
{
    if (!m_committed)
        QFile::remove(m_path);
    const QMutexLocker locker(&liveLock());
    liveFiles().remove(liveKey(m_path));
}

void PendingFile::write(const QByteArray& bytes) const
{
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        throw fileError(QStringLiteral("write"), m_finalPath);
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t result
            = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0) {
            if (result == 0)
                errno = EIO;
            const MediaError error = fileError(QStringLiteral("write"), m_finalPath);
            ::close(fd);
            throw error;
        }
        written += result;
    }
    // Some file systems (NFS among them) tell a failed write only when the file is closed.
    if (::close(fd) != 0)
        throw fileError(QStringLiteral("write"), m_finalPath);
}

void PendingFile::commit()
{
    const QByteArray from = QFile::encodeName(m_path);
    if (m_existing == Existing::replace) {
        if (std::rename(from.constData(), QFile::encodeName(m_finalPath).constData()) != 0)
            throw fileError(QStringLiteral("rename to"), m_finalPath);
    } else {
        // A name taken since it was chosen (by another instance, or by the user) is not given up:
        // the finished file takes the next one.
        while (!placeKeeping(from, m_finalPath)) {
            QString next = m_nextName ? m_nextName(m_finalPath) : QString();
            if (next.isEmpty() || next == m_finalPath) {
                errno = EEXIST;
                throw fileError(QStringLiteral("rename to"), m_finalPath);
            }
            m_finalPath = std::move(next);
        }
    }
    m_committed = true;
    const QMutexLocker locker(&liveLock());
    liveFiles().remove(liveKey(m_path));
}

void PendingFile::removeStale(const QString& folder, const QString& prefix, const QString& suffix)
{
    // "." + final name + "." + six letters.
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
