/*
 * Sets up and fills the folders the benchmarks run in. `enter` takes the build folder from
 * ZELOX_BUILD_DIR and points HOME and the XDG config, data and cache variables at a "home" folder
 * inside the benchmark's own folder. `cameraInputs` makes one camera clip and one camera photo,
 * copies them to fill out the counts asked for, and returns the paths with the kinds alternating.
 * `rounds` reads the round count from the environment.
 */
#include "support/BenchFolder.h"

#include "support/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

std::optional<QString> BenchFolder::enter(const QString& name)
{
    // An unset variable and one set to an empty value are treated alike: both end here with a line
    // on standard error and no folder.
    const QByteArray buildDir = qgetenv("ZELOX_BUILD_DIR");
    if (buildDir.isEmpty()) {
        std::fputs("ZELOX_BUILD_DIR is not set: run scripts/bench.sh\n", stderr);
        return std::nullopt;
    }
    const QString root = QDir(QString::fromLocal8Bit(buildDir)).filePath(name);
    // The variables are set before anything reads them; `enter` has to run before the application
    // object exists, as the header says.
    const QByteArray home = QDir(root).filePath(QStringLiteral("home")).toLocal8Bit();
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    return root;
}

QStringList BenchFolder::cameraInputs(
    const QString& folder, int clips, int photos, QSize clipSize, double clipSeconds, QSize photoSize)
{
    QDir().mkpath(folder);
    QStringList clipPaths;
    QStringList photoPaths;
    for (int i = 0; i < clips; ++i)
        clipPaths << QDir(folder).filePath(QStringLiteral("clip%1.mp4").arg(i, 2, 10, QLatin1Char('0')));
    for (int i = 0; i < photos; ++i)
        photoPaths << QDir(folder).filePath(QStringLiteral("photo%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
    // Only the last path of each kind is checked. The last photo copy is the final file this block
    // writes, so finding it means an earlier run finished its copies.
    if (!QFile::exists(clipPaths.last()) || !QFile::exists(photoPaths.last())) {
        std::fputs(qPrintable(QStringLiteral("making the inputs in %1 (once)\n").arg(folder)), stdout);
        std::fflush(stdout);
        // Leftovers from a run that stopped partway are removed first, so no stale file is kept
        // beside new ones.
        for (const QString& path : clipPaths + photoPaths)
            QFile::remove(path);
        if (!MediaFixtures::makeCameraVideo(clipPaths.first(), clipSize, clipSeconds)
            || !MediaFixtures::makeCameraPhoto(photoPaths.first(), photoSize))
            throw std::runtime_error("could not make the inputs");
        for (int i = 1; i < clips; ++i)
            QFile::copy(clipPaths.first(), clipPaths[i]);
        for (int i = 1; i < photos; ++i)
            QFile::copy(photoPaths.first(), photoPaths[i]);
    }
    QStringList inputs;
    // Alternates the kinds until the shorter list runs out. With clips = 2 and photos = 3 the
    // result is clip00, photo00, clip01, photo01, photo02.
    for (int i = 0; i < std::max(clips, photos); ++i) {
        if (i < clips)
            inputs << clipPaths[i];
        if (i < photos)
            inputs << photoPaths[i];
    }
    return inputs;
}

int BenchFolder::rounds(int fallback)
{
    // A value below 1 becomes 1, and so does text that is not a number, since it reads as 0. With
    // the variable unset, `fallback` is used as given.
    return qEnvironmentVariableIsSet("ZELOX_BENCH_ROUNDS")
        ? std::max(1, qEnvironmentVariableIntValue("ZELOX_BENCH_ROUNDS"))
        : fallback;
}
