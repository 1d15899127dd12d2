/*
 * Writes a fuzz target's seed files into a folder and gives the seed maker a temporary scratch
 * folder, with helpers to run a program there and read back what it wrote. fill builds one
 * SeedFolder, hands it to makeSeeds, and turns any std::exception thrown on the way into a message
 * on standard error and false. Every helper reports failure by throwing through fail, so a seed
 * maker needs no error checks of its own.
 */
#include "support/SeedFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cstdio>
#include <stdexcept>

namespace {
// Every failure becomes a std::runtime_error, so the single catch in fill reports all of them.
[[noreturn]] void fail(const QString& why)
{
    throw std::runtime_error(why.toStdString());
}
} // namespace

SeedFolder::SeedFolder(QString path)
    : m_path(std::move(path))
{
    // mkpath also succeeds when the folder already exists; the scratch folder is made as a member
    // before this body runs, so only its validity is checked.
    if (!QDir().mkpath(m_path))
        fail(QStringLiteral("cannot make the seed folder %1").arg(m_path));
    if (!m_scratch.isValid())
        fail(QStringLiteral("cannot make a scratch folder: %1").arg(m_scratch.errorString()));
}

bool SeedFolder::fill(const QString& path)
{
    try {
        // The object, and with it the scratch folder, lives only for this try block.
        SeedFolder seeds(path);
        makeSeeds(seeds);
        std::printf("%d seeds in %s\n", seeds.count(), qPrintable(path));
        std::fflush(stdout);
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the seeds cannot be made: %s\n", e.what());
        return false;
    }
}

void SeedFolder::add(const QString& name, const QByteArray& bytes)
{
    QFile file(QDir(m_path).filePath(name));
    // Refusing an existing file catches two seeds with one name, but it also makes a second fill
    // into the same folder fail on its first seed.
    if (file.exists())
        fail(QStringLiteral("the seed %1 is made twice").arg(name));
    // A short write fails like an open error does; m_count grows only once the whole seed is
    // written.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        fail(QStringLiteral("cannot write the seed %1: %2").arg(file.fileName(), file.errorString()));
    ++m_count;
}

QString SeedFolder::scratch(const QString& name) const
{
    return QDir(m_scratch.path()).filePath(name);
}

QByteArray SeedFolder::scratchBytes(const QString& name) const
{
    QFile file(scratch(name));
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
    return file.readAll();
}

void SeedFolder::run(const QString& program, const QStringList& arguments) const
{
    QProcess process;
    process.setWorkingDirectory(m_scratch.path());
    // With the channels merged, the failure message carries the program's error output as well.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted())
        fail(QStringLiteral("cannot start %1: %2").arg(program, process.errorString()));
    // Closing standard input at once keeps a program that reads it from waiting forever.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    // A crash and a non-zero exit code both fail.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        fail(QStringLiteral("%1 %2 failed:\n%3")
                 .arg(program, arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(process.readAll())));
}
