#pragma once

#include "library/Cancellation.h"
#include "service/edit/ClipItem.h"
#include "service/edit/ClipVizStatus.h"
#include "service/edit/sample/SmplItem.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class Logger;
class MediaPool;
class NarvoClient;
class OssClient;

// The sampling worker: takes a small JPEG frame of every image and video of a batch into the
// project's sample folder, uploads it to object storage and asks the planning service to
// describe it. Each file's task is a coroutine on the calling (main) thread, so the progress
// callback runs there, before the task goes on; decoding, scaling and JPEG writing run on
// MediaPool. The first file that fails ends the batch: the other tasks stop at their next step
// and the batch fails with that error once every task has ended. A file that fails is logged with
// its cause. The caller can call a batch off: no step starts after that, and media work already
// queued does not run.
class Sample {
public:
    // Called with a file's path when its sampling starts (loading), and when it ends: done when
    // every frame taken was stored and described, failed when the file could not be sampled (the
    // batch then fails) or a frame of it could not be stored or described (the batch goes on).
    // Nothing more is reported for the files of a batch that failed or was called off.
    using ProgressCallback = std::function<void(const QString& path, ClipVizStatus status)>;

    // A worker whose media work runs on `media`, whose folders lie under `documentsDir` and whose
    // log lines go to `logger`.
    Sample(MediaPool& media, OssClient& ossClient, NarvoClient& narvoClient, QString documentsDir,
        Logger& logger);

    // Samples every clip into documents/<userId>/<projId>/_SMPL and returns `items` in the same
    // order with each clip's smplItems replaced by its samples; nothing else of a clip changes. A
    // clip listed twice (the same path) is sampled once and both entries get the samples. The
    // batch works on its own copy, so the caller's list may change or go while it runs. On failure
    // the first error is thrown unchanged once every task has ended. Fails at once when the folder
    // cannot be made. Once `cancellation` is cancelled the batch throws Cancellation::Cancelled
    // when its tasks have ended.
    QCoro::Task<QList<ClipItem>> batchSample(QString userId, QString projId, QList<ClipItem> items,
        ProgressCallback progressCallback = {}, Cancellation cancellation = {});

    // The positions a video of `duration` seconds is sampled at, as decimal fractions of it: the
    // SAMPLE_VIDEO_POS entry of the first length class whose bound the duration does not exceed
    // (5, 15, 30, 60, 180 s), "480s" for anything longer or a duration that is not a number.
    static QStringList videoSamplePos(double duration);
    // The size a picture of `size` is scaled to for a longer side of `maxPixel`: each side times
    // maxPixel / longer side, floored (so 55 × 30 gives 223 × 122). When a side would come out
    // empty (1 × 10000), the picture keeps its own size.
    static QSize scaledSize(QSize size, int maxPixel);
    // The frame number of a moment: seconds × frames per second, truncated toward zero; none when
    // the product is not a finite 64-bit number.
    static std::optional<qint64> frameNumber(double seconds, double frameRate);
    // The file name of a video's frame: "SMPL_" + the name without its last extension + "." + the
    // extension as written + "_" + index + "_" + seconds with three decimals + "s_f" + frame +
    // ".jpg", e.g. "SMPL_beach.mov_0_1.375s_f41.jpg"; a name too long for the file system gives
    // up the middle of its part taken from `fileName` (PathName::limited).
    static QString videoFrameName(const QString& fileName, int index, double seconds, qint64 frame);
    // The JPEG quality of every frame: small frames for a recognition model, where a high quality
    // costs a few kilobytes at most.
    static constexpr int JPEG_QUALITY = 90;

private:
    struct Batch;
    // A file's frames, and whether every frame taken was stored and described.
    struct Samples {
        QList<SmplItem> items;
        bool complete = true;
    };

    // One file's task: loading, its samples, done, and its result written into the batch's own
    // list at `indexes`. `name`: the image's frame file name in `folder`, or the name a video's frames are
    // named after.
    QCoro::Task<> sampleClip(ClipItem clip, QList<qsizetype> indexes, QString folder, QString name,
        QString projId, int threads, Batch& batch);
    // The image's one frame at `outputPath`; its record is kept whatever the upload and the
    // description give.
    QCoro::Task<Samples> sampleImage(QString projId, QString inputPath, QString outputPath, Batch& batch);
    // The video's frames in `folder`, named after `fileName`; only those both uploaded and
    // described are kept. `threads`: the decoder's usual own, fewer when their pictures would
    // not fit in the memory budget.
    QCoro::Task<Samples> sampleVideo(
        QString projId, QString inputPath, QString folder, QString fileName, int threads, Batch& batch);
    // Stores the frame file under projId/<its name>; sets objectURL and yields true on success.
    // Throws Cancellation::Cancelled once `calledOff` is set (a request in flight is aborted).
    QCoro::Task<bool> uploadSample(SmplItem& item, Cancellation calledOff);
    // Asks for the stored frame's description; sets subline and yields true on success. Throws
    // as uploadSample does.
    QCoro::Task<bool> recoSample(SmplItem& item, Cancellation calledOff);

    MediaPool& m_media;
    OssClient& m_ossClient;
    NarvoClient& m_narvoClient;
    QString m_documentsDir;
    Logger& m_logger;
};
