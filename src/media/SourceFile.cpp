/*
 * Checks that a path names a readable regular file, giving each failure as a MediaError: stat and
 * access failures carry errno's text, a folder gets EISDIR, and other kinds of file get EINVAL.
 */
#include "media/SourceFile.h"

extern "C" {
#include <libavutil/error.h>
}

#include <QFile>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

std::optional<MediaError> SourceFile::problem(const QString& path)
{
    const QString step = QStringLiteral("open ") + path;
    const QByteArray name = QFile::encodeName(path);
    struct stat info { };
    // stat follows symbolic links, so a link to a readable regular file passes.
    if (::stat(name.constData(), &info) != 0)
        return MediaError::fromAv(AVERROR(errno), step);
    if (S_ISDIR(info.st_mode))
        return MediaError::fromAv(AVERROR(EISDIR), step);
    if (!S_ISREG(info.st_mode))
        return MediaError(AVERROR(EINVAL), step + QStringLiteral(": not a regular file"));
    if (::access(name.constData(), R_OK) != 0)
        return MediaError::fromAv(AVERROR(errno), step);
    return std::nullopt;
}

void SourceFile::check(const QString& path)
{
    if (std::optional<MediaError> error = problem(path))
        throw *error;
}
