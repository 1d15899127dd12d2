/*
 * Helpers for clips in the fitting worker's format. `makeFlatPhoto` writes one-colour PNG sources.
 * `fit` runs them through a real Fit worker with its own logger and media pool, and returns the
 * fitted clips keyed by source path.
 */
#include "support/FittedClips.h"

#include "library/Logger.h"
#include "media/budget/MediaPool.h"
#include "service/edit/MediaItem.h"
#include "service/edit/fit/Fit.h"
#include "support/TaskRunner.h"

#include <QImage>

bool FittedClips::makeFlatPhoto(const QString& path, QSize size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, "png");
}

QHash<QString, FitItem> FittedClips::fit(const QString& documents, const QStringList& sources)
{
    Logger logger(Logger::LogType::biz, documents);
    MediaPool media;
    Fit worker(media, documents, logger);
    QList<MediaItem> items;
    for (const QString& source : sources)
        items.append(MediaItem::fromUrl(QUrl::fromLocalFile(source)));
    const Fit::Result result
        = TaskRunner::run(worker.batchFit(QStringLiteral("user"), QStringLiteral("P"), items));
    QHash<QString, FitItem> clips;
    for (auto clip = result.begin(); clip != result.end(); ++clip) {
        // A source with an empty result is left out, so the hash can hold fewer entries than
        // `sources`.
        if (clip.value())
            clips.insert(clip.key(), *clip.value());
    }
    return clips;
}
