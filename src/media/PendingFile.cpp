#include "media/PendingFile.h"

#include "media/MediaError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
MediaError fileError(const QString& step, const QString& path)
{
    const int error = errno;
    return MediaError(
        -error, QStringLiteral("%1 %2: %3").arg(step, path, QString::fromLocal8Bit(std::strerror(error))));
}
} // namespace

PendingFile::PendingFile(QString finalPath)
    : m_finalPath(std::move(finalPath))
{
    const QFileInfo info(m_finalPath);
    QTemporaryFile file(info.dir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    file.setAutoRemove(false);
    if (!file.open())
        throw MediaError(
            -1, QStringLiteral("create a temporary file for %1: %2").arg(m_finalPath, file.errorString()));
    m_path = file.fileName();
    // Temporary files start private; the finished file gets the usual permissions.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

PendingFile::~PendingFile()
{
    if (!m_committed)
        QFile::remove(m_path);
}

void PendingFile::commit()
{
    if (std::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(m_finalPath).constData()) != 0)
        throw fileError(QStringLiteral("rename to"), m_finalPath);
    m_committed = true;
}
