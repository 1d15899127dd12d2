#include "support/BenchFolder.h"

#include <QDir>
#include <cstdio>

std::optional<QString> BenchFolder::enter(const QString& name)
{
    const QByteArray buildDir = qgetenv("ZELOX_BUILD_DIR");
    if (buildDir.isEmpty()) {
        std::fputs("ZELOX_BUILD_DIR is not set: run scripts/bench.sh\n", stderr);
        return std::nullopt;
    }
    const QString root = QDir(QString::fromLocal8Bit(buildDir)).filePath(name);
    const QByteArray home = QDir(root).filePath(QStringLiteral("home")).toLocal8Bit();
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    return root;
}
