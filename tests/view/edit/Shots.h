#pragma once

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QString>

// Pictures of the screens for a person to look at: saved as `name`.png into the folder that
// ZELOX_SHOTS_DIR names, and not at all without it.
namespace Shots {
inline void save(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("ZELOX_SHOTS_DIR");
    if (!dir.isEmpty() && QDir().mkpath(dir))
        image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}
inline void save(const QPixmap& pixmap, const QString& name)
{
    save(pixmap.toImage(), name);
}
} // namespace Shots
