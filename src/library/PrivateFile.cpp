#include "library/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr mode_t OWNER_ONLY = S_IRUSR | S_IWUSR;
} // namespace

bool PrivateFile::restrict(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::chmod(native.constData(), OWNER_ONLY) == 0)
        return true;
    if (errno != ENOENT)
        return false;
    QDir().mkpath(QFileInfo(path).path());
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, OWNER_ONLY);
    if (fd < 0)
        return errno == EEXIST && ::chmod(native.constData(), OWNER_ONLY) == 0;
    ::close(fd);
    return true;
}

int PrivateFile::openForAppend(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, OWNER_ONLY);
    if (fd >= 0) {
        // A file made by an earlier run (or under a looser umask) keeps its mode otherwise.
        // Failing here (a file of another owner) still leaves a usable log.
        (void)::fchmod(fd, OWNER_ONLY);
    }
    return fd;
}
