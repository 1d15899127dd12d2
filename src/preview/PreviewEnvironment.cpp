/*
 * Keeps the gallery's one random generator and its sample-media folder as process-wide state.
 * Every draw goes through random(), and the file lookups scan the folder again on each call, so
 * setMediaDir must run before sampleVideo or sampleImage for them to find anything.
 */
#include "preview/PreviewEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QString g_mediaDir;
} // namespace

void PreviewEnvironment::nameTheProgram()
{
    QCoreApplication::setApplicationName(QStringLiteral("ZeloX Gallery"));
    QCoreApplication::setOrganizationName(QStringLiteral("ZeloX"));
}

QRandomGenerator& PreviewEnvironment::random()
{
    // A function-local static, made on first use, so a seed() before any draw replaces the secure
    // seed.
    static QRandomGenerator generator = QRandomGenerator::securelySeeded();
    return generator;
}

void PreviewEnvironment::seed(quint32 seed)
{
    random().seed(seed);
}

int PreviewEnvironment::uniformInt(int low, int high)
{
    // The upper bound of bounded is exclusive, hence high + 1: uniformInt(1, 3) calls bounded(1,
    // 4) and gives 1, 2 or 3.
    return random().bounded(low, high + 1);
}

double PreviewEnvironment::uniformReal(double low, double high)
{
    // generateDouble lies in [0, 1), so the result can reach low but never high.
    return low + random().generateDouble() * (high - low);
}

void PreviewEnvironment::setMediaDir(const QString& dir)
{
    g_mediaDir = dir;
}

const QString& PreviewEnvironment::mediaDir()
{
    return g_mediaDir;
}

QStringList PreviewEnvironment::filesOf(MediaType type)
{
    QStringList found;
    // With no folder set, nothing is listed, and the samples fall back to their named paths.
    if (g_mediaDir.isEmpty())
        return found;
    // Name order keeps index 0 on the same movie from run to run.
    const QFileInfoList entries = QDir(g_mediaDir).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (mediaTypeOfPath(entry.fileName()) == type)
            found.append(entry.absoluteFilePath());
    }
    return found;
}

QString PreviewEnvironment::sampleVideo(int index)
{
    const QStringList movies = filesOf(MediaType::video);
    // The fallback names sample_1.MP4 for index 0 and sample_2.MP4 for index 1, the names generate
    // writes.
    if (movies.isEmpty())
        return QDir(g_mediaDir).filePath(QStringLiteral("sample_%1.MP4").arg(index + 1));
    // Wraps around: with two movies, index 2 gives the first one again.
    return movies.at(index % movies.size());
}

QString PreviewEnvironment::sampleImage()
{
    const QStringList images = filesOf(MediaType::image);
    if (images.isEmpty())
        return QDir(g_mediaDir).filePath(QStringLiteral("sample_photo.jpg"));
    return images.first();
}
