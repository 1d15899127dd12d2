#pragma once

#include "library/Cancellation.h"
#include "service/edit/MediaItem.h"
#include "service/edit/fit/FitItem.h"
#include "service/edit/fit/VideosFirst.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class Logger;
class MediaPool;
struct AVFrame;

// The fitting worker: turns photos and videos into short clips of the one portrait clip format
// (ClipFormat) that the rough-cut composer joins end to end. A photo becomes a still clip of
// 0.7 s; a video a clip of its first 1.5 s, picture and sound, turned upright and fitted on black.
// Batches are coroutines on the calling (main) thread; the media work runs on MediaPool.
class Fit {
public:
    using Result = QHash<QString, std::optional<FitItem>>;

    // A worker whose media work runs on `media`, whose folders lie under `documentsDir` and whose
    // log lines go to `logger`.
    Fit(MediaPool& media, QString documentsDir, Logger& logger);
    virtual ~Fit() = default;

    // Fits every item into documents/<userId>/<projId>/_FIT and yields, for each distinct item
    // path, its clip record, or none when it could not be fitted (the failure is logged). Fails
    // only when the folder cannot be made, or with Cancellation::Cancelled once `cancellation` is
    // cancelled: no item starts after that, media work already queued does not run, and the batch
    // throws when its items have ended. Virtual so tests of its callers can pass a fake.
    virtual QCoro::Task<Result> batchFit(
        QString userId, QString projId, QList<MediaItem> items, Cancellation cancellation = {});
    // Writes the first 1.5 s of the video at `inputPath` as a clip at `outputPath` (whose folder
    // must exist) and yields the clip's address. Its encoding is one CodecJob. Each quality is
    // tried in turn; when none gives a clip, it fails with the first one's error.
    QCoro::Task<QUrl> processFitVideo(QString inputPath, QString outputPath, Cancellation cancellation = {});

private:
    struct Progress;
    // A video's clip, and the source's own length as its headers tell it (NaN when they do not).
    struct VideoClip {
        QUrl clip;
        double sourceSeconds = 0.0;
    };

    // processFitVideo, also yielding the length the source told when it was opened. `asking` is
    // told as soon as the clip's codec job has settled its threads with their memory (or waits for
    // a codec turn), or its attempts are over.
    QCoro::Task<VideoClip> exportVideo(
        QString inputPath, QString outputPath, Cancellation cancellation, VideosFirst::Video asking = {});

    // `order`: the batch's, whose photos ask for their memory after its videos.
    QCoro::Task<> fitItem(MediaItem item, QString outputPath, QString projId, Cancellation cancellation,
        VideosFirst order, Progress& progress);
    QCoro::Task<FitItem> fitImage(
        QString projId, QString inputPath, QString outputPath, Cancellation cancellation, VideosFirst order);
    QCoro::Task<FitItem> fitVideo(QString projId, QString inputPath, QString outputPath,
        Cancellation cancellation, VideosFirst::Video asking);
    // The photo aspect-fitted and centred on a black canvas of `targetSize`.
    static QImage createFitImage(const QImage& image, QSize targetSize);
    // `image` (the clip size) as a frame of the clip format.
    static std::shared_ptr<AVFrame> clipFrame(const QImage& image);
    // A clip of `duration` seconds that shows `frame` (from clipFrame) in every frame, encoded
    // with `threads` threads.
    static QUrl createFitVideo(AVFrame& frame, double duration, const QString& outputPath, int threads,
        const Cancellation& cancellation);

    MediaPool& m_media;
    QString m_documentsDir;
    Logger& m_logger;
};
