/*
 * Classifies a path with stat, which follows links, and turns what it finds into a MediaError
 * worded as a failure to open the path; check() throws whatever problem() returns. Nothing here
 * opens the file.
 */
#include "media/read/SourceFile.h"

extern "C" {
#include <libavutil/error.h>
}

#include <QFile>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// What a file of `mode` is, in words; empty for a regular file.
QString kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return QStringLiteral("folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("socket");
    if (S_ISCHR(mode))
        return QStringLiteral("character device");
    if (S_ISBLK(mode))
        return QStringLiteral("block device");
    return QStringLiteral("special file");
}
} // namespace

QString SourceFile::irregularKind(const QString& path)
{
    struct stat info { };
    // A path that stat cannot look at counts as naming nothing, so the result is empty.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return kindOf(info.st_mode);
}

std::optional<MediaError> SourceFile::problem(const QString& path)
{
    const QString step = QStringLiteral("open ") + path;
    const QByteArray name = QFile::encodeName(path);
    struct stat info { };
    // stat's errno (ENOENT for a missing path) becomes the error.
    if (::stat(name.constData(), &info) != 0)
        return MediaError::fromAv(AVERROR(errno), step);
    // A folder gets EISDIR before the general irregular-kind test, which would report EINVAL.
    if (S_ISDIR(info.st_mode))
        return MediaError::fromAv(AVERROR(EISDIR), step);
    if (!kindOf(info.st_mode).isEmpty())
        return MediaError(AVERROR(EINVAL), step + QStringLiteral(": not a regular file"));
    // Read permission is tested last, so an unreadable pipe still reports EINVAL, not a permission
    // error.
    if (::access(name.constData(), R_OK) != 0)
        return MediaError::fromAv(AVERROR(errno), step);
    return std::nullopt;
}

void SourceFile::check(const QString& path)
{
    if (std::optional<MediaError> error = problem(path))
        throw *error;
}
