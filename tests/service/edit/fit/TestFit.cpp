#include "client/MemorySecretStore.h"
#include "library/DomainError.h"
#include "library/Logger.h"
#include "media/av/AvPtr.h"
#include "media/budget/CodecJob.h"
#include "media/budget/MediaPool.h"
#include "media/budget/MemoryCost.h"
#include "media/fit/FitGeometry.h"
#include "media/photos/ImageFile.h"
#include "media/read/FrameGrabber.h"
#include "media/read/InputFile.h"
#include "media/write/ClipWriter.h"
#include "media/write/OutputFile.h"
#include "media/write/PendingFile.h"
#include "service/edit/MediaItem.h"
#include "service/edit/StillCache.h"
#include "service/edit/fit/Fit.h"
#include "support/FileSizeLimit.h"
#include "support/HeapPeak.h"
#include "support/HeldMediaPool.h"
#include "support/LogLines.h"
#include "support/MediaFixtures.h"
#include "support/ProcessFigures.h"
#include "support/StdoutCapture.h"
#include "support/TaskRunner.h"
#include "viewmodel/AppOwner.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <array>
#include <cmath>
#include <cstring>

namespace {
// The worker's record of `path`. A name of no known kind (the app refuses those before they get
// here) is handed over as a movie: what the file holds is what these tests try.
MediaItem item(const QString& path)
{
    MediaItem media = MediaItem::fromUrl(QUrl::fromLocalFile(path));
    if (media.type == MediaType::unknown)
        media.type = MediaType::video;
    return media;
}

// A worker of its own: Documents folder and business log in a fresh temporary folder.
struct Worker {
    QTemporaryDir documents;
    Logger logger { Logger::LogType::biz, documents.path() };
    MediaPool media;
    Fit fit { media, documents.path(), logger };

    QString fitFolder(const QString& user = "user", const QString& project = "PROJ_1") const
    {
        return documents.filePath(user + "/" + project + "/_FIT");
    }

    // The log's lines as "LEVEL CATEGORY message", without the time.
    QStringList lines() const { return LogLines::read(logger); }
};

// The files a folder holds, hidden ones (unfinished temporary files) included.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

bool setModified(const QString& path, const QDateTime& time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

int packets(const QJsonObject& probe, const QString& type)
{
    return MediaFixtures::stream(probe, type).value("nb_read_packets").toString().toInt();
}

const AVCodecParameters* pictureParameters(const InputFile& file)
{
    return file.stream(file.bestStream(AVMEDIA_TYPE_VIDEO))->codecpar;
}

// The encoder threads the clip at `path` was made with, as the encoder's own settings written in
// it tell; 0 when they are not found.
int encoderThreads(const QString& path)
{
    QFile clip(path);
    if (!clip.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpressionMatch threads = QRegularExpression(QStringLiteral("threads=(\\d+) lookahead"))
                                                .match(QString::fromLatin1(clip.readAll()));
    return threads.hasMatch() ? threads.captured(1).toInt() : 0;
}

// What the clip of the photo at `path` holds in the media budget while it is made, from its
// headers and the clip format, as the fitting reckons it: its decode at the size drawn, or the
// canvas twice with the frame while it is composed, or the frame with an encoder of one thread
// while the clip is encoded, whichever is most.
qint64 photoClipShare(const QString& path)
{
    const QSize canvas = ClipFormat::size();
    const ImageFile::SizeFor drawn
        = [canvas](QSize upright) { return FitGeometry::fitRect(upright, canvas).size(); };
    const qint64 frame = MemoryCost::frame(canvas);
    const qint64 composing = 2 * MemoryCost::image(canvas) + frame;
    const qint64 encoding = frame + MemoryCost::clipEncoder(1);
    const ImageFile::Need decode = ImageFile::need(path, drawn, MediaBudget::DEFAULT_BYTES);
    return std::max({ decode.bytes, composing, encoding });
}
} // namespace

class TestFit : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_media;

    QString media(const QString& name) const { return m_media.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(MediaFixtures::makeVideo(
            media("landscape.mp4"), { .size = QSize(160, 90), .seconds = 2.0, .sound = true }));
        QVERIFY(MediaFixtures::makeVideo(media("short.mov"), { .size = QSize(90, 160), .seconds = 1.0 }));
        QVERIFY(MediaFixtures::makeVideo(media("tiny.mp4"), { .size = QSize(64, 48), .seconds = 0.2 }));
        QVERIFY(MediaFixtures::makePhoto(media("portrait.jpg"), QSize(120, 80), 6));
        QVERIFY(
            MediaFixtures::writeFile(media("noisy.png"), MediaFixtures::noisyPhoto(QSize(448, 336), "png")));
        QVERIFY(MediaFixtures::makeAudio(media("tone.m4a"), 1.0));
        QVERIFY(MediaFixtures::makeAudio(media("song.m4a"), 1.0, true));
    }

    void fitsPhotosAndVideos()
    {
        Worker worker;
        const QList<MediaItem> items { item(media("landscape.mp4")), item(media("portrait.jpg")),
            item(media("short.mov")) };
        const Fit::Result result = TaskRunner::run(worker.fit.batchFit("user", "PROJ_1", items));

        QCOMPARE(result.size(), 3);
        const QString folder = worker.fitFolder();
        QCOMPARE(filesIn(folder), (QStringList { "FIT_landscape.mov", "FIT_portrait.mov", "FIT_short.mov" }));
        const struct {
            QString source;
            QString clip;
            double duration;
            int frames;
            bool sound;
        } expected[] = { { "landscape.mp4", "FIT_landscape.mov", 2.0, 45, true },
            { "portrait.jpg", "FIT_portrait.mov", 0.7, 21, false },
            { "short.mov", "FIT_short.mov", 1.0, 30, false } };
        for (const auto& clip : expected) {
            const std::optional<FitItem> record = result.value(media(clip.source));
            QVERIFY2(record, qPrintable(clip.source));
            QCOMPARE(record->projId, QStringLiteral("PROJ_1"));
            QCOMPARE(record->originURL, QUrl::fromLocalFile(media(clip.source)));
            QCOMPARE(record->fitURL, QUrl::fromLocalFile(folder + "/" + clip.clip));
            QCOMPARE(record->startTimePos, 0.0);
            QCOMPARE(record->startFrame, 0);
            QVERIFY2(
                qAbs(record->duration - clip.duration) < 0.05, qPrintable(QString::number(record->duration)));

            const QJsonObject probe = MediaFixtures::probe(record->fitURL.toLocalFile());
            const QJsonObject video = MediaFixtures::stream(probe, "video");
            QCOMPARE(video.value("width").toInt(), 1080);
            QCOMPARE(video.value("height").toInt(), 1920);
            QCOMPARE(video.value("r_frame_rate").toString(), QStringLiteral("30/1"));
            QCOMPARE(packets(probe, "video"), clip.frames);
            QVERIFY(qAbs(video.value("duration").toString().toDouble() - clip.frames / 30.0) < 0.001);
            const QJsonObject audio = MediaFixtures::stream(probe, "audio");
            QCOMPARE(audio.isEmpty(), !clip.sound);
            // The sound, written beside the pictures, lasts as long as they do.
            if (clip.sound)
                QVERIFY2(qAbs(audio.value("duration").toString().toDouble() - clip.frames / 30.0) < 0.03,
                    qPrintable(audio.value("duration").toString()));
        }

        // Photo and video clips can be joined by stream copy.
        const InputFile landscape(folder + "/FIT_landscape.mov");
        const InputFile portrait(folder + "/FIT_portrait.mov");
        const InputFile shortClip(folder + "/FIT_short.mov");
        QVERIFY(OutputFile::canConcatenate(pictureParameters(landscape), pictureParameters(portrait)));
        QVERIFY(OutputFile::canConcatenate(pictureParameters(landscape), pictureParameters(shortClip)));

        // The photo, turned upright by its EXIF tag (80 × 120), fills the width: 1080 × 1620 at y 150.
        FrameGrabber grabber(folder + "/FIT_portrait.mov");
        const QImage still = grabber.grab(0.5, QSize(1080, 1920));
        QVERIFY(MediaFixtures::near(still.pixelColor(540, 140), Qt::black, 16));
        QVERIFY(MediaFixtures::near(still.pixelColor(540, 1780), Qt::black, 16));
        QVERIFY(MediaFixtures::near(still.pixelColor(540, 960), MediaFixtures::markerColour(0)));
        QVERIFY(MediaFixtures::near(still.pixelColor(1040, 190), Qt::white));
        QVERIFY(MediaFixtures::near(still.pixelColor(40, 190), MediaFixtures::markerColour(0)));

        const QStringList lines = worker.lines();
        QCOMPARE(lines.first(), QStringLiteral("INFO FIT 开始处理，总任务数: 3"));
        QCOMPARE(lines.last(), QStringLiteral("INFO FIT 处理完成，共处理 3 个任务"));
        const QStringList progress = lines.filter("INFO FIT 处理进度: ");
        QCOMPARE(progress,
            (QStringList { "INFO FIT 处理进度: 33.3% (1/3)", "INFO FIT 处理进度: 66.7% (2/3)",
                "INFO FIT 处理进度: 100.0% (3/3)" }));
        for (const auto& clip : expected) {
            QVERIFY(lines.contains("INFO FIT-DETAIL 开始处理: " + media(clip.source)));
            QVERIFY(lines.contains("INFO FIT-DETAIL FIT处理成功: " + folder + "/" + clip.clip));
        }
        QCOMPARE(lines.size(), 2 + 3 * 3);
    }

    // A photo beyond what the reader may make whole is decoded at the size it is drawn at and makes
    // a clip of the usual format.
    void fitsPhotosOfAnySize()
    {
        const QString photo = media("big.jpg");
        QVERIFY(MediaFixtures::makePlainPhoto(photo, QSize(16000, 16000), "red"));
        Worker worker;
        const Fit::Result result = TaskRunner::run(worker.fit.batchFit("user", "PROJ_1", { item(photo) }));
        const std::optional<FitItem> record = result.value(photo);
        QVERIFY2(record, qPrintable(worker.lines().join('\n')));
        QCOMPARE(record->fitURL.toLocalFile(), worker.fitFolder() + "/FIT_big.mov");
        QCOMPARE(record->duration, 0.7);
        const QJsonObject probe = MediaFixtures::probe(record->fitURL.toLocalFile());
        const QJsonObject video = MediaFixtures::stream(probe, "video");
        QCOMPARE(video.value("width").toInt(), 1080);
        QCOMPARE(video.value("height").toInt(), 1920);
        QCOMPARE(packets(probe, "video"), 21);
        // The square fills the width: 1080 × 1080 at y 420.
        FrameGrabber grabber(record->fitURL.toLocalFile());
        const QImage still = grabber.grab(0.5, QSize(1080, 1920));
        QVERIFY(MediaFixtures::near(still.pixelColor(540, 400), Qt::black, 16));
        QVERIFY(MediaFixtures::near(still.pixelColor(540, 440), Qt::red));
        QVERIFY(MediaFixtures::near(still.pixelColor(540, 1480), Qt::red));
        QVERIFY(MediaFixtures::near(still.pixelColor(540, 1520), Qt::black, 16));
        QCOMPARE(worker.lines().filter("ERROR "), QStringList());
    }

    // Whatever a batch mixes, its media work holds no more than the memory budget at once: the
    // clips' decoders, scalers and encoders as much as the photos' decodes. Two large progressive
    // photos (138 MB each to decode) and four clips of a 1080p camera (about 100 MB each to fit)
    // within a budget of 300 MiB.
    void aMixedBatchStaysWithinTheMemoryBudget()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the sanitizer keeps freed memory in quarantine: the figure would count it all");
#endif
        QTemporaryDir inputs;
        const QString camera = inputs.filePath("camera0.mp4");
        QVERIFY(MediaFixtures::makeCameraVideo(camera, QSize(1920, 1080), 1.6));
        QList<MediaItem> items { item(camera) };
        for (int i = 1; i < 4; ++i) {
            items << item(inputs.filePath(QStringLiteral("camera%1.mp4").arg(i)));
            QVERIFY(QFile::copy(camera, items.last().path));
        }
        const QByteArray progressive = MediaFixtures::jpegClaiming(6000, 6000, true);
        for (int i = 0; i < 2; ++i) {
            items << item(inputs.filePath(QStringLiteral("big%1.jpg").arg(i)));
            QVERIFY(MediaFixtures::writeFile(items.last().path, progressive));
        }
        constexpr qint64 BUDGET = 300LL * 1024 * 1024;
        QTemporaryDir documents;
        Logger logger(Logger::LogType::biz, documents.path());
        MediaPool pool(BUDGET);
        Fit fit(pool, documents.path(), logger);
        // The code and the threads that a first fit brings in are not what this measures.
        TaskRunner::run(
            fit.batchFit("user", "WARM_UP", { item(media("landscape.mp4")), item(media("portrait.jpg")) }));

        const double before = ProcessFigures::rssMegabytes();
        ProcessFigures::resetPeak();
        const Fit::Result result = TaskRunner::run(fit.batchFit("user", "PROJ_1", items), 240'000);
        const double rise = ProcessFigures::peakMegabytes() - before;
        for (const MediaItem& fitted : std::as_const(items))
            QVERIFY2(result.value(fitted.path), qPrintable(LogLines::read(logger).join('\n')));
        QCOMPARE(pool.memory().held(), 0);
        // What the budget does not hold: opening the files (a probe reads a few megabytes of
        // each), the output files' buffers, the batch's own records.
        constexpr double SLACK = 80.0;
        QVERIFY2(rise < BUDGET / 1e6 + SLACK, qPrintable(QStringLiteral("%1 MB more at the peak").arg(rise)));
    }

    // A photo's clip is encoded from its frame alone: by the time its share shrinks to what the
    // encoding holds (the encoder and the frame), nothing else of its pictures is alive, the
    // canvas the frame was drawn from (8 MB at the clip size) included. What the allocator holds
    // while a camera photo is fitted, against the same encoder writing the same frames alone,
    // the second time round (the first loads what stays: the codecs' tables).
    void aPhotosClipHoldsOnlyItsEncodingWhileEncoded()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the sanitizer's allocator keeps its own count");
#endif
        QTemporaryDir inputs;
        const QString photo = inputs.filePath("camera.jpg");
        QVERIFY(MediaFixtures::makeCameraPhoto(photo, QSize(4000, 3000)));
        Worker worker;
        const QList<MediaItem> items { item(photo) };
        const QString alone = inputs.filePath("alone.mov");
        qint64 beyond = 0;
        for (int round = 0; round < 2; ++round) {
            HeapPeak fitting;
            const std::optional<FitItem> record
                = TaskRunner::run(worker.fit.batchFit("user", "PROJ_1", items)).value(photo);
            const qint64 fitted = fitting.stop();
            QVERIFY(record);
            QCOMPARE(worker.media.memory().held(), 0);

            const int frames = static_cast<int>(std::lround(record->duration * ClipFormat::frameRate));
            auto encode = [alone, frames] {
                AvFramePtr frame = makeFrame([](AVFrame* picture) {
                    picture->format = ClipFormat::pixelFormat;
                    picture->width = ClipFormat::width;
                    picture->height = ClipFormat::height;
                });
                // Black, as the canvas around a photo is.
                const std::array<int, 3> values { 16, 128, 128 };
                for (int plane = 0; plane < 3; ++plane) {
                    const int rows = plane == 0 ? ClipFormat::height : ClipFormat::height / 2;
                    std::memset(frame->data[plane], values[plane], size_t(frame->linesize[plane]) * rows);
                }
                ClipWriter writer(alone, ClipFormat::Quality::highest, 1, false);
                for (int k = 0; k < frames; ++k) {
                    frame->pts = k;
                    writer.writePicture(frame.get());
                }
                writer.finish();
            };
            HeapPeak encoding;
            TaskRunner::run(worker.media.run(std::move(encode)));
            beyond = fitted - encoding.stop();
        }
        // A few kilobytes either way: the log line, the clip's path and name.
        const qint64 canvas = MemoryCost::image(ClipFormat::size());
        QVERIFY2(beyond < canvas / 4,
            qPrintable(
                QStringLiteral("%1 bytes alive beyond the encoding's while the photo's clip was encoded")
                    .arg(beyond)));
    }

    // Work that needs more than the whole memory budget even with one thread each runs alone,
    // once nothing else holds memory, rather than failing: in a budget of 40 MiB, less than a
    // clip's encoder holds, two videos and a photo are each fitted in turn.
    void workBeyondTheBudgetRunsAlone()
    {
        QTemporaryDir documents;
        Logger logger(Logger::LogType::biz, documents.path());
        MediaPool pool(40LL * 1024 * 1024);
        Fit fit(pool, documents.path(), logger);
        const QList<MediaItem> items { item(media("landscape.mp4")), item(media("portrait.jpg")),
            item(media("short.mov")) };
        const Fit::Result result = TaskRunner::run(fit.batchFit("user", "PROJ_1", items));
        for (const MediaItem& fitted : items)
            QVERIFY2(result.value(fitted.path), qPrintable(LogLines::read(logger).join('\n')));
        QCOMPARE(pool.memory().held(), 0);
    }

    // A batch's video settles its clip's threads with their memory before the batch's photos ask
    // for theirs, though they come first and it opens its file first: in a budget that the
    // photos' clips fill but for the video's with one thread, the video's clip is made with the
    // threads a lone clip takes in that budget. (Had the photos taken their memory before the
    // video's threads were settled, its codec job would have kept one encoder thread to its end.)
    // Also when the video has to wait for its memory, held by other work as it asks: the photos
    // are not let go with it. What the encoder worked with, its own settings tell in the clip.
    void aBatchsVideosAskForTheirMemoryBeforeItsPhotos_data()
    {
        QTest::addColumn<bool>("memoryTaken"); // by other work, as the video asks for its own
        QTest::newRow("memory free") << false;
        QTest::newRow("memory taken") << true;
    }
    void aBatchsVideosAskForTheirMemoryBeforeItsPhotos()
    {
        QFETCH(bool, memoryTaken);
        if (CodecJob::maxRunning() < 2)
            QSKIP("one core: every clip is made with one thread");
        QTemporaryDir dir;
        const QString photo = dir.filePath("photo0.jpg");
        QVERIFY(MediaFixtures::writeFile(photo, MediaFixtures::noisyPhoto(QSize(1600, 1200), "jpg")));
        const QString clip = dir.filePath("clip.mp4");
        QVERIFY(MediaFixtures::makeVideo(clip, { .size = QSize(1280, 720), .seconds = 2.0 }));
        QList<MediaItem> items;
        const int photos = CodecJob::maxRunning();
        for (int i = 0; i < photos; ++i) {
            const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
            if (i > 0)
                QVERIFY(QFile::copy(photo, path));
            items << item(path);
        }
        items << item(clip);
        const qint64 oneThread = MemoryCost::videoFit(MemoryCost::videoAt(clip), false, 1, 1);
        const qint64 budget = photos * photoClipShare(photo) + oneThread + 1'000'000;
        QTemporaryDir documents;
        Logger logger(Logger::LogType::biz, documents.path());
        MediaPool pool(budget);
        Fit fit(pool, documents.path(), logger);

        const QList<MediaItem> lone { item(clip) };
        const Fit::Result alone = TaskRunner::run(fit.batchFit("user", "LONE", lone));
        QVERIFY2(alone.value(clip), qPrintable(LogLines::read(logger).join('\n')));
        const int loneThreads = encoderThreads(alone.value(clip)->fitURL.toLocalFile());
        QVERIFY2(loneThreads > 1, qPrintable(QString::number(loneThreads)));

        std::optional<MediaBudget::Share> other;
        if (memoryTaken)
            other = TaskRunner::run(pool.memory().take(budget, MediaBudget::Turn::person));
        std::optional<Fit::Result> result;
        auto batch = [&]() -> QCoro::Task<> { result = co_await fit.batchFit("user", "PROJ_1", items); };
        QCoro::Task<> running = batch();
        if (other) {
            // The video waits for its memory (and the photos for the video) until the other work
            // gives it back.
            QTRY_VERIFY_WITH_TIMEOUT(pool.memory().isWaitedFor(), 30'000);
            other.reset();
        }
        QTRY_VERIFY_WITH_TIMEOUT(result, 120'000);
        for (const MediaItem& fitted : std::as_const(items))
            QVERIFY2(result->value(fitted.path), qPrintable(LogLines::read(logger).join('\n')));
        QCOMPARE(encoderThreads(result->value(clip)->fitURL.toLocalFile()), loneThreads);
        QCOMPARE(pool.memory().held(), 0);
    }

    // No piece of media work waits while it holds what another needs: in a budget of 64 MiB, with
    // a still for the screen that takes all but a megabyte or two of it, asked for while more
    // photos than there are cores, and two videos, are being fitted, every clip is made and the
    // still shown. (Photos that held their frames while they waited for an encoder's memory would
    // leave too little for any encoder, and wait for good.)
    void nothingWaitsOnItselfWhenAStillTakesAlmostAllTheMemory()
    {
        constexpr qint64 BUDGET = 64LL * 1024 * 1024;
        QTemporaryDir dir;
        // The still's photo: a progressive JPEG whose decode needs all but 1 to 3 MB of the budget.
        const QString still = dir.filePath("still.jpg");
        const QSize box(150, 0);
        const ImageFile::SizeFor stillSize
            = [box](QSize upright) { return StillCache::fittedSize(upright, box); };
        int low = 500;
        int high = 20000;
        qint64 need = 0;
        while (low < high) {
            const int width = (low + high + 1) / 2;
            QVERIFY(MediaFixtures::writeFile(still, MediaFixtures::jpegClaiming(width, 4000, true)));
            const ImageFile::Need told = ImageFile::need(still, stillSize, BUDGET);
            if (told.problem.isEmpty() && told.bytes <= BUDGET - 1'000'000) {
                low = width;
                need = told.bytes;
            } else {
                high = width - 1;
            }
        }
        QVERIFY(MediaFixtures::writeFile(still, MediaFixtures::jpegClaiming(low, 4000, true)));
        QVERIFY2(need > BUDGET - 3'000'000, qPrintable(QString::number(BUDGET - need)));

        QList<MediaItem> items;
        const QByteArray photo = MediaFixtures::noisyPhoto(QSize(1200, 900), "jpg");
        for (int i = 0; i < CodecJob::maxRunning() + 2; ++i) {
            items << item(dir.filePath(QStringLiteral("photo%1.jpg").arg(i)));
            QVERIFY(MediaFixtures::writeFile(items.last().path, photo));
        }
        for (int i = 0; i < 2; ++i) {
            items << item(dir.filePath(QStringLiteral("clip%1.mp4").arg(i)));
            QVERIFY(QFile::copy(media("landscape.mp4"), items.last().path));
        }
        QTemporaryDir documents;
        Logger logger(Logger::LogType::biz, documents.path());
        MediaPool pool(BUDGET);
        Fit fit(pool, documents.path(), logger);
        StillCache stills(pool.memory(), StillCache::DEFAULT_BYTE_LIMIT, 1);
        std::optional<Fit::Result> result;
        auto batch = [&]() -> QCoro::Task<> { result = co_await fit.batchFit("user", "PROJ_1", items); };
        QCoro::Task<> running = batch();
        // Asked for as soon as the batch's work holds memory.
        QElapsedTimer waited;
        waited.start();
        while (pool.memory().held() == 0 && !result && waited.elapsed() < 30'000)
            QTest::qWait(1);
        QVERIFY(!result);
        std::optional<StillCache::Still> shown;
        stills.request(
            still, box, nullptr, [&shown](const StillCache::Still& delivered) { shown = delivered; });
        QTRY_VERIFY_WITH_TIMEOUT(result && shown, 120'000);
        QVERIFY2(!shown->image.isNull(), qPrintable(shown->error));
        for (const MediaItem& fitted : std::as_const(items))
            QVERIFY2(result->value(fitted.path), qPrintable(LogLines::read(logger).join('\n')));
        QCOMPARE(pool.memory().held(), 0);
    }

    void emptyBatch()
    {
        Worker worker;
        const Fit::Result result = TaskRunner::run(worker.fit.batchFit("user", "PROJ_1", {}));
        QVERIFY(result.isEmpty());
        QVERIFY(QFileInfo(worker.fitFolder()).isDir());
        QCOMPARE(worker.lines(),
            (QStringList { "INFO FIT 开始处理，总任务数: 0", "INFO FIT 处理完成，共处理 0 个任务" }));
    }

    void failuresAreLoggedAndAbsorbed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // empty: copy the fixture `copyOf`
        QTest::addColumn<QString>("copyOf");
        QTest::addColumn<QString>("error");
        auto fit1 = [](const QString& why) {
            return QStringLiteral(R"(Error Domain=Fit Code=1 "Failed to load image: %1")").arg(why);
        };
        const QString notAPhoto = fit1("not a photo: its content is neither JPEG nor PNG");
        QTest::newRow("text named .jpg") << "photo.jpg" << QByteArray("not a picture") << "" << notAPhoto;
        QTest::newRow("zero-length photo") << "empty.png" << QByteArray() << "" << notAPhoto;
        QTest::newRow("huge photo") << "huge.png" << MediaFixtures::pngClaiming(100000, 100000) << ""
                                    << fit1("too large to decode: 100000 × 100000 pixels");
        QTest::newRow("JPEG cut short")
            << "cut.jpg" << MediaFixtures::noisyPhoto(QSize(400, 300), "jpg").left(3000) << ""
            << fit1("the JPEG data is cut short");
        QTest::newRow("progressive JPEG too large to decode")
            << "big.jpg" << MediaFixtures::jpegClaiming(30000, 30000, true) << ""
            << fit1("too large to decode: 30000 × 30000 pixels");
        QTest::newRow("SVG named .jpg")
            << "trap.jpg" << MediaFixtures::svgDrawing(m_media.filePath("portrait.jpg")) << "" << notAPhoto;
        const QString noVideo = R"(Error Domain=Fit Code=3 "No video track found")";
        QTest::newRow("sound only") << "tone.m4a" << QByteArray() << "tone.m4a" << noVideo;
        QTest::newRow("sound with cover art") << "song.m4a" << QByteArray() << "song.m4a" << noVideo;
        QTest::newRow("zero-length video") << "empty.mp4" << QByteArray() << ""
                                           << "Error Domain=Media Code=";
        QTest::newRow("text named .mov") << "notes.mov" << QByteArray("just some text\n") << ""
                                         << "Error Domain=Media Code=";
        QTest::newRow("unsupported container") << "page.webm" << QByteArray("<html></html>") << ""
                                               << "Error Domain=Media Code=";
    }
    void failuresAreLoggedAndAbsorbed()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, copyOf);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QVERIFY(copyOf.isEmpty() ? MediaFixtures::writeFile(path, bytes) : QFile::copy(media(copyOf), path));

        Worker worker;
        // A clip from an earlier fit of the same name goes: no stale clip stands for the source.
        QVERIFY(QDir().mkpath(worker.fitFolder()));
        const QString clip = worker.fitFolder() + "/FIT_" + QFileInfo(name).completeBaseName() + ".mov";
        QVERIFY(MediaFixtures::writeFile(clip, "old clip"));

        const Fit::Result result = TaskRunner::run(worker.fit.batchFit("user", "PROJ_1", { item(path) }));
        QCOMPARE(result.size(), 1);
        QVERIFY(result.contains(path));
        QVERIFY(!result.value(path));
        QCOMPARE(filesIn(worker.fitFolder()), QStringList());

        const QStringList lines = worker.lines();
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[1], "INFO FIT-DETAIL 开始处理: " + path);
        QVERIFY2(
            lines[2].startsWith("ERROR FIT 处理失败: " + name + ", 错误: " + error), qPrintable(lines[2]));
        QCOMPARE(lines[3], QStringLiteral("INFO FIT 处理进度: 100.0% (1/1)"));
        QCOMPARE(lines[4], QStringLiteral("INFO FIT 处理完成，共处理 1 个任务"));
    }

    // A clip the file system takes only in part (a full disk, an I/O error) is a failed fit: no
    // success line, no clip and no temporary file left, and the cause in the log.
    void shortWritesFailTheFit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("oneByteShort"); // or half of it
        QTest::newRow("photo, half written") << "noisy.png" << false;
        QTest::newRow("photo, one byte short") << "noisy.png" << true;
        // (A video's clip one byte short is made again at a lower quality, and then fits.)
        QTest::newRow("video, half written") << "landscape.mp4" << false;
    }
    void shortWritesFailTheFit()
    {
        QFETCH(QString, name);
        QFETCH(bool, oneByteShort);
        const QString path = media(name);
        qint64 whole = 0;
        {
            Worker worker;
            const Fit::Result result = TaskRunner::run(worker.fit.batchFit("user", "PROJ_1", { item(path) }));
            QVERIFY(result.value(path));
            whole = QFileInfo(result.value(path)->fitURL.toLocalFile()).size();
        }
        // Far above what the log holds, which the limit bounds too.
        QVERIFY2(whole > 16384, qPrintable(QString::number(whole)));

        Worker worker;
        Fit::Result result;
        {
            const FileSizeLimit limit(oneByteShort ? whole - 1 : whole / 2);
            result = TaskRunner::run(worker.fit.batchFit("user", "PROJ_1", { item(path) }));
        }
        QVERIFY(result.contains(path));
        QVERIFY(!result.value(path));
        QCOMPARE(filesIn(worker.fitFolder()), QStringList());
        const QStringList lines = worker.lines();
        QCOMPARE(lines.filter("FIT处理成功"), QStringList());
        // The file's failure names the cause, for a video too, not its last export attempt's
        // error; a video's cause is also in the line of each attempt.
        const QStringList failed = lines.filter("ERROR FIT 处理失败: " + name + ", 错误: ");
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed.first().contains("File too large"), qPrintable(failed.first()));
        const QStringList causes = lines.filter("File too large");
        QCOMPARE(causes.filter(QRegularExpression("^ERROR FIT(-DETAIL)? ")), causes);
    }

    void nonRegularFilesFailAtOnce()
    {
        QTemporaryDir dir;
        const QStringList pipes { dir.filePath("pipe.mp4"), dir.filePath("pipe.jpg") };
        for (const QString& pipe : pipes)
            QVERIFY(MediaFixtures::makePipe(pipe));
        const QStringList folders { dir.filePath("folder.mov"), dir.filePath("folder.png") };
        for (const QString& folder : folders)
            QVERIFY(QDir().mkdir(folder));
        // Should a reader hang on a pipe after all, the test fails rather than wait for ever.
        auto release = qScopeGuard([&] {
            for (int i = 0; i < 8; ++i) {
                for (const QString& pipe : pipes)
                    MediaFixtures::releasePipe(pipe);
            }
        });

        Worker worker;
        QList<MediaItem> items;
        for (const QString& path : pipes + folders)
            items << item(path);
        const Fit::Result result = TaskRunner::run(worker.fit.batchFit("user", "PROJ_1", items), 20'000);
        QCOMPARE(result.size(), 4);
        for (const QString& path : pipes + folders)
            QVERIFY2(!result.value(path), qPrintable(path));
        QCOMPARE(filesIn(worker.fitFolder()), QStringList());
        const QStringList failed = worker.lines().filter("ERROR FIT 处理失败: ");
        const QString fit1 = "Error Domain=Fit Code=1 \"Failed to load image: ";
        for (const QString& line :
            { "pipe.mp4, 错误: Error Domain=Media Code=-22 \"open " + pipes[0] + ": not a regular file\"",
                "pipe.jpg, 错误: " + fit1 + "open " + pipes[1] + ": not a regular file\"",
                "folder.mov, 错误: Error Domain=Media Code=-21 \"open " + folders[0] + ": Is a directory\"",
                "folder.png, 错误: " + fit1 + "open " + folders[1] + ": Is a directory\"" })
            QVERIFY2(failed.contains("ERROR FIT 处理失败: " + line), qPrintable(failed.join('\n')));
    }

    void failedExportsTryEveryPreset_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cause"); // the start of each failed export's error
        // Why the length could not be measured, logged first; none where the header tells it.
        QTest::addColumn<QString>("length");
        QTest::newRow("damaged picture data") << "damaged.mp4"
                                              << "Error Domain=Media Code="
                                              << "";
        QTest::newRow("huge dimensions")
            << "huge.mov"
            << "Error Domain=Media Code=-1094995529 \"unsupported picture size 9000 × 9000\""
            << "find length: no frame of the file tells its time";
    }
    void failedExportsTryEveryPreset()
    {
        QFETCH(QString, name);
        QFETCH(QString, cause);
        QFETCH(QString, length);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (name == "huge.mov") {
            QVERIFY(MediaFixtures::writeFile(
                path, "YUV4MPEG2 W9000 H9000 F30:1 Ip A1:1 C420jpeg\nFRAME\n\x10\x10"));
        } else {
            // Picture packets are there, but their data is zeroed: nothing decodes.
            QVERIFY(MediaFixtures::makeVideo(path, { .size = QSize(64, 48), .seconds = 1.0 }));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            const qsizetype mdat = bytes.indexOf("mdat");
            QVERIFY(mdat > 0);
            const qsizetype moov = bytes.indexOf("moov");
            const qsizetype end = moov > mdat ? moov - 4 : bytes.size();
            for (qsizetype i = mdat + 4; i < end; ++i)
                bytes[i] = 0;
            QVERIFY(file.seek(0));
            QCOMPARE(file.write(bytes), bytes.size());
        }

        Worker worker;
        StdoutCapture console;
        const Fit::Result result = TaskRunner::run(worker.fit.batchFit("user", "PROJ_1", { item(path) }));
        const QString printedText = QString::fromUtf8(console.finish());
        QVERIFY(!result.value(path));
        QCOMPARE(filesIn(worker.fitFolder()), QStringList());

        const QStringList lines = worker.lines();
        const int at = length.isEmpty() ? 2 : 3;
        QVERIFY2(lines.size() == at + 8, qPrintable(lines.join('\n')));
        if (!length.isEmpty())
            QVERIFY2(lines[2].startsWith("ERROR FIT 获取视频时长失败: " + path + ", 错误: " + length),
                qPrintable(lines[2]));
        QVERIFY2(lines[at].startsWith(
                     "ERROR FIT-DETAIL 使用预设 AVAssetExportPresetHighestQuality 导出失败: " + cause),
            qPrintable(lines[at]));
        QCOMPARE(
            lines[at + 1], QStringLiteral("INFO FIT-DETAIL 尝试使用预设: AVAssetExportPresetMediumQuality"));
        QVERIFY(lines[at + 2].startsWith(
            "ERROR FIT-DETAIL 使用预设 AVAssetExportPresetMediumQuality 导出失败: " + cause));
        QCOMPARE(
            lines[at + 3], QStringLiteral("INFO FIT-DETAIL 尝试使用预设: AVAssetExportPresetPassthrough"));
        const QString passthrough = R"(Error Domain=Fit Code=3 "Failed to create export session")";
        QCOMPARE(lines[at + 4],
            "ERROR FIT-DETAIL 使用预设 AVAssetExportPresetPassthrough 导出失败: " + passthrough);
        // The file fails with the first attempt's cause, not the last attempt's.
        QVERIFY2(lines[at + 5].startsWith("ERROR FIT 处理失败: " + name + ", 错误: " + cause),
            qPrintable(lines[at + 5]));
        QCOMPARE(lines[at + 5].mid(lines[at + 5].indexOf("错误: ") + 4),
            lines[at].mid(lines[at].indexOf("导出失败: ") + 6));

        // Each failed export also prints its error to the console.
        const QStringList printed = printedText.split('\n').filter(QRegularExpression("^FIT: "));
        QCOMPARE(printed.size(), 2);
        QVERIFY(printed[0].startsWith("FIT: 导出失败: " + cause));
    }

    void truncatedVideos()
    {
        QTemporaryDir dir;
        QFile whole(media("landscape.mp4"));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        // The index written last (as ffmpeg does) is cut away: the file cannot be read at all.
        const QString noIndex = dir.filePath("cut.mp4");
        QVERIFY(MediaFixtures::writeFile(noIndex, bytes.left(bytes.size() / 2)));
        // The index moved to the front: what is there up to the cut is read.
        const QString indexed = dir.filePath("front.mov");
        QVERIFY(MediaFixtures::writeFile(indexed, [&] {
            Worker remux;
            QList<MediaItem> items { item(media("landscape.mp4")) };
            const Fit::Result clip = TaskRunner::run(remux.fit.batchFit("u", "p", items));
            QFile fitted(clip.value(media("landscape.mp4"))->fitURL.toLocalFile());
            return fitted.open(QIODevice::ReadOnly) ? fitted.readAll().chopped(fitted.size() / 2)
                                                    : QByteArray();
        }()));

        Worker worker;
        const Fit::Result result
            = TaskRunner::run(worker.fit.batchFit("user", "PROJ_1", { item(noIndex), item(indexed) }));
        QVERIFY(!result.value(noIndex));
        QVERIFY(worker.lines().filter("ERROR FIT 处理失败: cut.mp4, 错误: Error Domain=Media").size() == 1);
        const std::optional<FitItem> clip = result.value(indexed);
        QVERIFY(clip);
        const int frames = packets(MediaFixtures::probe(clip->fitURL.toLocalFile()), "video");
        QVERIFY2(frames > 0 && frames < 45, qPrintable(QString::number(frames)));
    }

    // A source whose header tells no length (a recording written live, as browsers write WebM; a
    // raw stream) gets its own length in the record, measured from its stream, not its clip's.
    void aSourceWithoutAHeaderLengthGetsItsOwn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("WebM written live")
            << "live.webm"
            << QStringList { "-c:v", "libvpx", "-deadline", "realtime", "-cpu-used", "8", "-live", "1" };
        QTest::newRow("raw H.264") << "raw.h264" << QStringList();
    }
    void aSourceWithoutAHeaderLengthGetsItsOwn()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, options);
        QTemporaryDir dir;
        const QString source = dir.filePath(name);
        QVERIFY(MediaFixtures::makeVideo(
            source, { .size = QSize(90, 160), .seconds = 3.0, .outputOptions = options }));
        QVERIFY(!MediaFixtures::probe(source).value("format").toObject().contains("duration"));

        Worker worker;
        const Fit::Result result = TaskRunner::run(worker.fit.batchFit("user", "PROJ_1", { item(source) }));
        const std::optional<FitItem> clip = result.value(source);
        QVERIFY(clip);
        QVERIFY2(qAbs(clip->duration - 3.0) < 0.05, qPrintable(QString::number(clip->duration)));
    }

    // A raw stream is read through for its length once: a second fit of it takes the length
    // measured, reading no more of the stream than its clip needs.
    void aRawStreamIsReadThroughOnce()
    {
        QTemporaryDir dir;
        const QString group = dir.filePath("group.h264");
        const QString source = dir.filePath("long.h264");
        QVERIFY(MediaFixtures::makeVideo(
            group, { .size = QSize(160, 96), .seconds = 1.0, .keyInterval = 30, .frameNumbers = true }));
        QVERIFY(MediaFixtures::repeatFile(group, source, 16 * 1024 * 1024));
        const qint64 size = QFileInfo(source).size();
        const double seconds = double(size / QFileInfo(group).size());

        Worker worker;
        for (int round = 0; round < 2; ++round) {
            const qint64 before = ProcessFigures::bytesRead();
            const Fit::Result result
                = TaskRunner::run(worker.fit.batchFit("user", "PROJ_1", { item(source) }));
            const qint64 read = ProcessFigures::bytesRead() - before;
            const std::optional<FitItem> clip = result.value(source);
            QVERIFY(clip);
            QCOMPARE(clip->duration, seconds);
            QVERIFY2(round == 0 ? read >= size : read < size / 2,
                qPrintable(QStringLiteral("round %1: %2 of %3 bytes").arg(round).arg(read).arg(size)));
        }
    }

    // A batch called off while its media work waits in the queue runs none of it: no clip, no
    // failure, no progress; it ends in Cancelled.
    void aCalledOffBatchRunsNoQueuedWork()
    {
        Worker worker;
        const QList<MediaItem> items { item(media("landscape.mp4")), item(media("portrait.jpg")),
            item(media("short.mov")) };
        HeldMediaPool held(worker.media);
        Cancellation cancellation;
        QTimer::singleShot(0, [&] {
            cancellation.cancel();
            held.release();
        });
        QVERIFY_THROWS_EXCEPTION(Cancellation::Cancelled,
            TaskRunner::run(worker.fit.batchFit("user", "PROJ_1", items, cancellation)));
        QCOMPARE(filesIn(worker.fitFolder()), QStringList());
        QCOMPARE(
            worker.lines().filter(QRegularExpression("^ERROR|FIT处理成功|处理进度|处理完成")), QStringList());
    }

    void skipsUnknownKinds()
    {
        Worker worker;
        MediaItem unknown = item(media("tiny.mp4"));
        unknown.type = MediaType::unknown;
        const Fit::Result result = TaskRunner::run(worker.fit.batchFit("user", "PROJ_1", { unknown }));
        QVERIFY(result.contains(unknown.path));
        QVERIFY(!result.value(unknown.path));
        QCOMPARE(worker.lines(),
            (QStringList { "INFO FIT 开始处理，总任务数: 1", "INFO FIT 处理进度: 100.0% (1/1)",
                "INFO FIT 处理完成，共处理 1 个任务" }));
        QCOMPARE(filesIn(worker.fitFolder()), QStringList());
    }

    void collidingNamesGetTheirOwnClips()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("a") && QDir(dir.path()).mkpath("b"));
        const QStringList sources { "a/clip.mp4", "a/clip.mov", "b/clip.mov", "a/holiday.trip.MP4",
            "a/noext" };
        for (const QString& source : sources)
            QVERIFY(QFile::copy(media("tiny.mp4"), dir.filePath(source)));
        QList<MediaItem> items;
        for (const QString& source : sources)
            items << item(dir.filePath(source));
        items << item(dir.filePath("a/clip.mp4"));

        Worker worker;
        const Fit::Result result = TaskRunner::run(worker.fit.batchFit("user", "PROJ_1", items));
        QCOMPARE(result.size(), 5);
        const QStringList clips { "FIT_clip.mov", "FIT_clip_2.mov", "FIT_clip_3.mov", "FIT_holiday.trip.mov",
            "FIT_noext.mov" };
        for (int i = 0; i < sources.size(); ++i)
            QCOMPARE(result.value(dir.filePath(sources[i]))->fitURL.fileName(), clips[i]);
        QCOMPARE(filesIn(worker.fitFolder()), clips);
        const QStringList lines = worker.lines();
        QCOMPARE(lines.first(), QStringLiteral("INFO FIT 开始处理，总任务数: 5"));
        QCOMPARE(lines.filter("开始处理: " + dir.filePath("a/clip.mp4")).size(), 1);
    }

    // Any name the file system takes is fitted: control characters stay, and names near the
    // length limit give clip names (and temporary names) it takes, distinct where the sources'
    // are, even when they differ only past the cut.
    void namesOfAnyKind()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("a") && QDir(dir.path()).mkpath("b"));
        const QString longName = QString(82, QChar(0x6D77)); // 246 bytes
        const QStringList sources { "a/line\nfeed.mp4", "a/carriage\rreturn\x1b[31m.jpg",
            "a/" + longName + "x.mp4", "a/" + longName + "y.mp4", "b/" + longName + "x.mp4",
            "a/" + longName + "z.jpg" };
        for (const QString& source : sources)
            QVERIFY(QFile::copy(
                media(source.endsWith(".jpg") ? "portrait.jpg" : "tiny.mp4"), dir.filePath(source)));
        QList<MediaItem> items;
        for (const QString& source : sources)
            items << item(dir.filePath(source));

        Worker worker;
        const Fit::Result result = TaskRunner::run(worker.fit.batchFit("user", "PROJ_1", items));
        QSet<QString> clips;
        for (const QString& source : sources) {
            const std::optional<FitItem> clip = result.value(dir.filePath(source));
            QVERIFY2(clip, qPrintable(source));
            const QString name = clip->fitURL.fileName();
            QVERIFY(QFileInfo(clip->fitURL.toLocalFile()).isFile());
            QVERIFY(name.startsWith("FIT_") && name.endsWith(".mov"));
            QVERIFY2(name.toUtf8().size() <= 255 - 8, qPrintable(name));
            QVERIFY(name.contains(QFileInfo(source).fileName().left(10)));
            clips.insert(name);
        }
        QCOMPARE(clips.size(), sources.size());
        QCOMPARE(worker.lines().filter("ERROR"), QStringList());
    }

    void foldersComeFromSafeNames()
    {
        Worker worker;
        const QString photo = media("portrait.jpg");
        const Fit::Result result = TaskRunner::run(worker.fit.batchFit("../..", "a/b", { item(photo) }));
        const QString clip = worker.documents.filePath(".._../a_b/_FIT/FIT_portrait.mov");
        QCOMPARE(result.value(photo)->fitURL.toLocalFile(), clip);
        QVERIFY(QFile::exists(clip));

        const Fit::Result named = TaskRunner::run(worker.fit.batchFit("张三", "PROJ_7", { item(photo) }));
        QCOMPARE(named.value(photo)->fitURL.toLocalFile(),
            worker.documents.filePath("张三/PROJ_7/_FIT/FIT_portrait.mov"));
    }

    void failsWhenTheFolderCannotBeMade()
    {
        QTemporaryDir dir;
        const QString documents = dir.filePath("Documents");
        QVERIFY(MediaFixtures::writeFile(documents, "a file, not a folder"));
        Logger logger(Logger::LogType::biz, dir.path());
        MediaPool pool;
        Fit fit(pool, documents, logger);
        try {
            TaskRunner::run(fit.batchFit("user", "PROJ_1", { item(media("portrait.jpg")) }));
            QFAIL("no error");
        } catch (const DomainError& error) {
            QCOMPARE(error.domain(), QStringLiteral("FileSystem"));
        }
        QFile log(logger.filePath());
        QVERIFY(!log.exists() || (log.open(QIODevice::ReadOnly) && log.readAll().isEmpty()));
    }

    void fittingAgainReplacesTheClip()
    {
        QTemporaryDir dir;
        const QString photo = dir.filePath("again.png");
        QVERIFY(MediaFixtures::makePhoto(photo, QSize(90, 160)));
        Worker worker;
        const QString clip = worker.fitFolder() + "/FIT_again.mov";
        QVERIFY(TaskRunner::run(worker.fit.batchFit("user", "PROJ_1", { item(photo) })).value(photo));
        QVERIFY(MediaFixtures::near(FrameGrabber(clip).grab(0.0, QSize(108, 192)).pixelColor(54, 96),
            MediaFixtures::markerColour(0)));

        QImage blue(90, 160, QImage::Format_RGB32);
        blue.fill(MediaFixtures::markerColour(2));
        QVERIFY(blue.save(photo, "png"));
        QVERIFY(TaskRunner::run(worker.fit.batchFit("user", "PROJ_1", { item(photo) })).value(photo));
        QVERIFY(MediaFixtures::near(FrameGrabber(clip).grab(0.0, QSize(108, 192)).pixelColor(54, 96),
            MediaFixtures::markerColour(2)));
        QCOMPARE(filesIn(worker.fitFolder()), QStringList { "FIT_again.mov" });
    }

    // Before a batch writes, it removes the temporary files that a run killed mid-write left in
    // the fit folder. It keeps finished clips, other files, temporaries of other names and kinds,
    // and temporaries still being written: by this process, or by one that started later than
    // they were last changed.
    void staleTemporariesAreRemoved()
    {
        Worker worker;
        const QString folder = worker.fitFolder();
        QVERIFY(QDir().mkpath(folder));
        const QDateTime lastRun = QDateTime::currentDateTime().addSecs(-3600);
        const struct {
            const char* name;
            bool stale;
        } planted[] = { { ".FIT_a.mov.Xy3kQz", true }, { ".FIT_holiday.trip.mov.AbCdEf", true },
            { ".FIT_a_2.mov.qwerty", true }, { "FIT_a.mov", false }, { "FIT_a.mov.AbCdEf", false },
            { ".FIT_a.mov.tmp", false }, { ".FIT_a.mov.AbCdEfG", false }, { ".FIT_a.jpg.AbCdEf", false },
            { ".SMPL_a.jpg.AbCdEf", false }, { ".other.mov.AbCdEf", false }, { "notes.txt", false } };
        QStringList kept;
        for (const auto& file : planted) {
            const QString path = folder + "/" + file.name;
            QVERIFY(MediaFixtures::writeFile(path, "partial"));
            QVERIFY(setModified(path, lastRun));
            if (!file.stale)
                kept << file.name;
        }
        // A link of the pattern is no temporary file of ours, whatever it points to.
        const QString outside = worker.documents.filePath("outside.mov");
        QVERIFY(MediaFixtures::writeFile(outside, "someone else's"));
        QVERIFY(setModified(outside, lastRun));
        QVERIFY(QFile::link(outside, folder + "/.FIT_link.mov.AbCdEf"));
        // Another running instance's, changed since this process started.
        QVERIFY(MediaFixtures::writeFile(folder + "/.FIT_busy.mov.BuSyQz", "partial"));
        // One this process is writing, even when the clock says it is older than the process.
        PendingFile live(folder + "/FIT_live.mov");
        QVERIFY(setModified(live.path(), lastRun));
        kept << ".FIT_link.mov.AbCdEf"
             << ".FIT_busy.mov.BuSyQz" << QFileInfo(live.path()).fileName();

        const QString photo = media("portrait.jpg");
        QVERIFY(TaskRunner::run(worker.fit.batchFit("user", "PROJ_1", { item(photo) })).value(photo));
        QStringList files = filesIn(folder);
        files.sort();
        kept << "FIT_portrait.mov";
        kept.sort();
        QCOMPARE(files, kept);
        QVERIFY(QFile::exists(outside));
        live.commit();
        QVERIFY(QFile::exists(folder + "/FIT_live.mov"));
    }

    void theOwnersWorkerUsesTheDocumentsFolder()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
        MemorySecretStore secrets;
        AppOwner::Places places;
        places.settings = &settings;
        places.secrets = &secrets;
        AppOwner owner(places);
        const Fit::Result result
            = TaskRunner::run(owner.fit().batchFit("user", "PROJ_S", { item(media("portrait.jpg")) }));
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(result.value(media("portrait.jpg"))->fitURL.toLocalFile(),
            documents + "/user/PROJ_S/_FIT/FIT_portrait.mov");
    }
};

QTEST_GUILESS_MAIN(TestFit)
#include "TestFit.moc"
