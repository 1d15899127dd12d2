#include "media/write/PendingFile.h"

#include "library/LockedPathSet.h"
#include "library/TemporaryName.h"
#include "media/av/MediaError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Set as the library loads, with the process: a temporary file changed before then belongs to a
// writer of an earlier run.
const QDateTime processStart = QDateTime::currentDateTimeUtc();

// The temporary files of this process's writers that are not finished yet. Creating one and
// looking for stale ones are each one step of the set, so no sweep sees a new file before it is
// listed here.
LockedPathSet& liveFiles()
{
    static LockedPathSet files;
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

bool unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

enum class Placed { placed, taken, unplaced };

// Puts `from` at `to` unless a file has that name: taken when one has; unplaced when the file
// system offers no way to do so and the name could not be checked free, or the rename to it
// failed. Throws MediaError.
Placed placeKeeping(const PendingFile::Placing& placing, const QByteArray& from, const QString& to)
{
    const QByteArray target = QFile::encodeName(to);
    if (placing.renameNoReplace(from.constData(), target.constData()) == 0)
        return Placed::placed;
    if (errno == EEXIST)
        return Placed::taken;
    if (!unsupported(errno))
        throw fileError(QStringLiteral("rename to"), to);
    // File systems that cannot rename without replacing (NFS among them) can still make a second
    // name only where there is none.
    if (placing.link(from.constData(), target.constData()) == 0) {
        ::unlink(from.constData());
        return Placed::placed;
    }
    if (errno == EEXIST)
        return Placed::taken;
    if (!unsupported(errno) && errno != EPERM)
        throw fileError(QStringLiteral("link to"), to);
    // Neither (some FUSE mounts): a plain rename replaces, so it goes only to a name seen free
    // just before. A file that appears under the name in between (another instance finishing a
    // movie of the same name at the same moment) is replaced; that small race is accepted, as
    // the alternative is to leave every movie on such a mount under its hidden name.
    struct stat info;
    if (::lstat(target.constData(), &info) == 0)
        return Placed::taken;
    if (errno != ENOENT || placing.rename(from.constData(), target.constData()) != 0)
        return Placed::unplaced;
    return Placed::placed;
}

// Leaves the empty mark that tells later sweeps that the finished file at `path` is kept under
// its temporary name. Throws MediaError.
void markKept(const QString& path)
{
    const QString mark = TemporaryName::keptMark(path);
    const int fd
        = ::open(QFile::encodeName(mark).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 || ::close(fd) != 0)
        throw fileError(QStringLiteral("mark as kept"), path);
}

bool exists(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 || errno != ENOENT;
}

int renameWithoutReplacing(const char* from, const char* to)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}
} // namespace

PendingFile::Placing PendingFile::Placing::system()
{
    return { renameWithoutReplacing, ::link, std::rename };
}

PendingFile::PendingFile(QString finalPath, Existing existing, NextName nextName)
    : m_finalPath(std::move(finalPath))
    , m_existing(existing)
    , m_nextName(std::move(nextName))
{
    m_path = liveFiles().with([this](QSet<QString>& live) {
        for (int attempt = 0;; ++attempt) {
            QString path = TemporaryName::drawn(m_finalPath);
            // Created as any new file of the user's: what the umask (or the folder's default
            // access list) leaves of read and write for all.
            const int fd
                = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
                live.insert(liveKey(path));
                return path;
            }
            if (errno != EEXIST || attempt == 100)
                throw fileError(QStringLiteral("create a temporary file for"), m_finalPath);
        }
    });
}

PendingFile::~PendingFile()
{
    if (!m_committed)
        QFile::remove(m_path);
    unlist();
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
        for (;;) {
            const Placed placed = placeKeeping(m_placing, from, m_finalPath);
            if (placed == Placed::placed)
                break;
            if (placed == Placed::unplaced) {
                // Unmarked, it would look like what a killed writer left, and a later sweep would
                // remove it. Without the mark the file is not kept: it goes with this object.
                markKept(m_path);
                m_finalPath = m_path;
                m_kept = true;
                break;
            }
            QString next = m_nextName ? m_nextName(m_finalPath) : QString();
            if (next.isEmpty() || next == m_finalPath) {
                errno = EEXIST;
                throw fileError(QStringLiteral("rename to"), m_finalPath);
            }
            m_finalPath = std::move(next);
        }
    }
    m_committed = true;
    unlist();
}

void PendingFile::removeStale(const QString& folder, const QString& prefix, const QString& suffix)
{
    const QRegularExpression pattern = TemporaryName::ofAny(prefix, suffix);
    const QRegularExpression marks = TemporaryName::keptMarksOfAny(prefix, suffix);
    liveFiles().with([&](const QSet<QString>& live) {
        const QDir dir(folder);
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
            const QString path = info.filePath();
            if (pattern.match(info.fileName()).hasMatch()) {
                if (!live.contains(liveKey(path)) && info.lastModified() < processStart
                    && !exists(TemporaryName::keptMark(path)))
                    QFile::remove(path);
            } else if (marks.match(info.fileName()).hasMatch() && !exists(TemporaryName::keptBy(path))) {
                // The kept file was moved away (by hand): its mark has nothing left to keep.
                QFile::remove(path);
            }
        }
    });
}

void PendingFile::unlist() const
{
    liveFiles().with([this](QSet<QString>& live) { live.remove(liveKey(m_path)); });
}
