/*
 * Wraps std::filesystem calls that report through error_code and turns any failure into a
 * DomainError of domain "FileSystem", carrying the code's value and a message that names the
 * action and the path. Paths go through QFile::encodeName to their local 8-bit form first.
 */
#include "service/edit/FileSystem.h"

#include "library/DomainError.h"
#include "media/read/SourceFile.h"

#include <QFile>
#include <filesystem>
#include <system_error>

namespace {
std::filesystem::path nativePath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

DomainError fileError(const QString& what, const QString& path, const std::error_code& error)
{
    return DomainError(QStringLiteral("FileSystem"), error.value(),
        QStringLiteral("%1 “%2”: %3").arg(what, path, QString::fromLocal8Bit(error.message())));
}
} // namespace

void FileSystem::createFolder(const QString& path)
{
    std::error_code error;
    std::filesystem::create_directories(nativePath(path), error);
    // The path is checked to be a folder after creation, and anything else found there is reported
    // as not_a_directory.
    if (!error && !std::filesystem::is_directory(nativePath(path), error))
        error = std::make_error_code(std::errc::not_a_directory);
    if (error)
        throw fileError(QStringLiteral("Could not create the folder"), path, error);
}

void FileSystem::removeFile(const QString& path)
{
    std::error_code error;
    // remove reports no error for a missing path, so only a real failure throws.
    std::filesystem::remove(nativePath(path), error);
    if (error)
        throw fileError(QStringLiteral("Could not remove"), path, error);
}

QString FileSystem::irregularKind(const QString& path)
{
    return SourceFile::irregularKind(path);
}
