#include "service/edit/fit/Fit.h"

#include "library/Console.h"
#include "library/DomainError.h"
#include "library/Logger.h"
#include "media/av/MediaError.h"
#include "media/budget/CodecJob.h"
#include "media/budget/MediaPool.h"
#include "media/budget/MediaTurns.h"
#include "media/budget/MemoryCost.h"
#include "media/colour/Scaler.h"
#include "media/fit/ClipAudio.h"
#include "media/fit/FitGeometry.h"
#include "media/fit/FittedVideo.h"
#include "media/photos/ImageFile.h"
#include "media/photos/PhotoReader.h"
#include "media/read/InputFile.h"
#include "media/write/ClipFormat.h"
#include "media/write/ClipWriter.h"
#include "service/edit/BatchFileNames.h"
#include "service/edit/ErrorText.h"
#include "service/edit/FileSystem.h"
#include "service/edit/MediaBatch.h"
#include "service/edit/ProgressText.h"
#include "service/edit/fit/FitConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QScopeGuard>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {
const QString FIT = QStringLiteral("FIT");
const QString FIT_DETAIL = QStringLiteral("FIT-DETAIL");
constexpr double photoSeconds = 0.7;
constexpr double videoSeconds = 1.5;

QSize fitSize()
{
    return { FitConfig::FIT_RECT[0], FitConfig::FIT_RECT[1] };
}

// The export attempts of a video, in the order they are tried. The first two are two qualities
// of the clip format; the pass-through one would copy the source unfitted, which no clip may be,
// so no exporter can be made for it.
struct Preset {
    QString name;
    std::optional<ClipFormat::Quality> quality;
};
const std::array<Preset, 3>& presets()
{
    static const std::array<Preset, 3> list { {
        { QStringLiteral("AVAssetExportPresetHighestQuality"), ClipFormat::Quality::highest },
        { QStringLiteral("AVAssetExportPresetMediumQuality"), ClipFormat::Quality::medium },
        { QStringLiteral("AVAssetExportPresetPassthrough"), std::nullopt },
    } };
    return list;
}

struct VideoSource {
    double duration = 0.0; // NaN when neither the file nor its streams tell
    bool hasSound = false;
    MemoryCost::Video picture;
    // Where only reading the file through tells its length: the kind of its streams to measure.
    std::optional<AVMediaType> unmeasured;
    std::optional<MediaError> lengthError;
};

// Opens the source once to learn what it holds; a file without pictures is refused here. Its
// length where the opening tells it: a file that only reading through tells it (a raw stream) is
// measured apart (MediaLengths).
VideoSource inspectVideo(const QString& inputPath, const InputFile::Control& control)
{
    InputFile input(
        inputPath, InputFile::Probe::quick, InputFile::Damage::tolerate, AVMEDIA_TYPE_UNKNOWN, control);
    const int video = input.bestStream(AVMEDIA_TYPE_VIDEO);
    if (video < 0)
        throw DomainError(QStringLiteral("Fit"), 3, QStringLiteral("No video track found"));
    const int sound = input.bestStream(AVMEDIA_TYPE_AUDIO);
    VideoSource source;
    source.duration = std::numeric_limits<double>::quiet_NaN();
    try {
        if (const std::optional<double> told = input.toldSeconds())
            source.duration = *told;
        else // a raw stream's one video stream is what a reader of its pictures measures too
            source.unmeasured = input.untimed() ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_UNKNOWN;
    } catch (const MediaError& error) {
        source.lengthError = error;
    }
    source.hasSound = sound >= 0 && avcodec_find_decoder(input.stream(sound)->codecpar->codec_id);
    source.picture = MemoryCost::videoIn(input, video);
    return source;
}

// One export attempt: the first 1.5 s of the source, fitted, in the clip format.
// Called off (a sign-out), the encode stops at its next frame and the writer, unfinished, leaves
// no file; the source's reads stop as `control` says.
void exportClip(const QString& inputPath, const QString& outputPath, ClipFormat::Quality quality,
    CodecJob::Threads threads, bool withSound, const Cancellation& cancellation,
    const InputFile::Control& control)
{
    FittedVideo picture(inputPath, threads.decoder, ClipFormat::size(), InputFile::Damage::tolerate, control);
    ClipWriter writer(outputPath, quality, threads.encoder, withSound);
    std::optional<ClipAudio> sound;
    if (withSound)
        sound.emplace(inputPath, control);
    const auto samplesOf
        = [](int frames) { return int64_t(frames) * ClipFormat::sampleRate / ClipFormat::frameRate; };
    int64_t soundGiven = 0;
    // With an encoder working on threads of its own, the sound goes out beside the pictures,
    // whole encoder frames up to the last picture given, so that its decoding and encoding run
    // while those threads work, not after them when the cores would wait. An encoder working on
    // this thread leaves no wait to fill: there the sound follows the pictures, its work kept
    // apart from theirs. Either way the frames are the same sizes, asked for in the same order.
    const bool soundBeside = sound && threads.encoder > 1;
    const auto writeSound = [&](int64_t end, bool wholeFramesOnly) {
        const int size = writer.soundFrameSize();
        while (!wholeFramesOnly || soundGiven + size <= end) {
            const AVFrame* frame = sound->next(size, end);
            if (!frame)
                return;
            cancellation.check();
            soundGiven += frame->nb_samples;
            writer.writeSound(frame);
        }
    };
    const int maxFrames = static_cast<int>(std::lround(videoSeconds * ClipFormat::frameRate));
    while (const AVFrame* frame = picture.next(maxFrames)) {
        cancellation.check();
        writer.writePicture(frame);
        if (soundBeside)
            writeSound(samplesOf(picture.frameCount()), true);
    }
    if (picture.frameCount() == 0)
        throw MediaError(AVERROR_INVALIDDATA, QStringLiteral("decode: no picture in ") + inputPath);
    if (sound)
        writeSound(samplesOf(picture.frameCount()), false);
    cancellation.check();
    writer.finish();
}
} // namespace

struct Fit::Progress {
    int total = 0;
    int done = 0;
    Result results;
};

Fit::Fit(MediaPool& media, QString documentsDir, Logger& logger)
    : m_media(media)
    , m_documentsDir(std::move(documentsDir))
    , m_logger(logger)
{
}

QCoro::Task<Fit::Result> Fit::batchFit(
    QString userId, QString projId, QList<MediaItem> items, Cancellation cancellation)
{
    QStringList paths;
    for (const MediaItem& item : items)
        paths.append(item.path);
    const MediaBatch start(m_documentsDir, userId, projId, FitConfig::FIT_DIR, FitConfig::FIT_FILE_PREFIX,
        FitConfig::FIT_FILE_EXT, paths, cancellation);
    const QString folder = start.folder();

    // A path listed twice is one source, worked once.
    QList<MediaItem> sources;
    QList<std::pair<QString, QString>> wanted;
    for (const MediaBatch::Source& source : start.sources()) {
        const MediaItem& item = items.at(source.places.first());
        sources.append(item);
        if (item.type == MediaType::image || item.type == MediaType::video)
            wanted.append({ item.path, start.wantedName(item.fileName) });
    }
    const QHash<QString, QString> names = BatchFileNames::assign(wanted);

    Progress progress;
    progress.total = static_cast<int>(sources.size());
    m_logger.logInfo(FIT, QStringLiteral("开始处理，总任务数: %1").arg(progress.total));
    // Every item starts at once; results are entered as the items finish. Their clips are made a
    // few at a time, each with its share of the cores: the videos' in codec jobs (CodecJob), the
    // photos' in picture turns.
    // The videos ask for their memory first: see VideosFirst.
    const VideosFirst order(static_cast<int>(std::count_if(sources.cbegin(), sources.cend(),
        [](const MediaItem& source) { return source.type == MediaType::video; })));
    std::vector<QCoro::Task<>> tasks;
    tasks.reserve(sources.size());
    for (const MediaItem& source : sources)
        tasks.push_back(fitItem(
            source, QDir(folder).filePath(names.value(source.path)), projId, cancellation, order, progress));
    for (QCoro::Task<>& task : tasks)
        co_await task;
    cancellation.check();
    m_logger.logInfo(FIT, QStringLiteral("处理完成，共处理 %1 个任务").arg(progress.done));
    co_return progress.results;
}

QCoro::Task<> Fit::fitItem(MediaItem item, QString outputPath, QString projId, Cancellation cancellation,
    VideosFirst order, Progress& progress)
{
    // A video's place among those the photos wait for; it is taken whatever becomes of the video.
    VideosFirst::Video asking;
    if (item.type == MediaType::video)
        asking = order.video();
    std::optional<FitItem> record;
    try {
        cancellation.check();
        if (item.type == MediaType::image)
            record = co_await fitImage(projId, item.path, outputPath, cancellation, order);
        else if (item.type == MediaType::video)
            record = co_await fitVideo(projId, item.path, outputPath, cancellation, std::move(asking));
    } catch (const Cancellation::Cancelled&) {
        // The batch is called off: no failure of the item, and no result.
        co_return;
    } catch (...) {
        m_logger.logError(FIT,
            QStringLiteral("处理失败: %1, 错误: %2")
                .arg(item.fileName, ErrorText::of(std::current_exception())));
    }
    progress.results.insert(item.path, record);
    ++progress.done;
    m_logger.logInfo(FIT, ProgressText::of(progress.done, progress.total));
}

QCoro::Task<FitItem> Fit::fitImage(
    QString projId, QString inputPath, QString outputPath, Cancellation cancellation, VideosFirst order)
{
    m_logger.logInfo(FIT_DETAIL, QStringLiteral("开始处理: ") + inputPath);
    auto clear = [=] {
        cancellation.check();
        FileSystem::removeFile(outputPath);
    };
    co_await m_media.run(std::move(clear));
    // A photo's clip is made on the media pool, in a picture turn of its own, apart from the codec
    // jobs: a batch's photos are decoded and their still clips encoded while the codec jobs
    // encode the videos. The turn comes first; then the memory of the whole clip's making, taken
    // at once with the decode's and kept until the clip is written: the decode, the picture drawn
    // on the canvas, and the frame with its encoder of one thread. So a photo that holds memory
    // waits for nothing more, and however many photos a batch has, no more than the turns hold
    // memory at once. Its memory comes in the last turn, after the videos' waiting for theirs: a
    // video's fitting is the long work of a batch, and started behind the photos it would run on
    // alone, with the threads it took while they waited; and a photo asks only once the batch's
    // videos have settled their threads with their memory (or wait for a codec turn), nothing
    // held meanwhile.
    co_await order.videosHaveAsked();
    cancellation.check();
    const MediaTurns pictureTurns = m_media.pictureTurns();
    const MediaTurns::Turn pictureTurn = co_await pictureTurns.take(cancellation);
    // Decoded straight to the size it is drawn at, then drawn on the canvas and made a frame.
    const ImageFile::SizeFor drawnSize
        = [](QSize upright) { return FitGeometry::fitRect(upright, fitSize()).size(); };
    const qint64 frameBytes = MemoryCost::frame(ClipFormat::size());
    const qint64 composing = 2 * MemoryCost::image(fitSize()) + frameBytes;
    const qint64 encoding = frameBytes + MemoryCost::clipEncoder(1);
    PhotoReader::Photo photo = co_await PhotoReader::read(
        m_media, inputPath, drawnSize, cancellation, std::max(composing, encoding), MediaBudget::Turn::last);
    if (photo.image.isNull())
        throw DomainError(QStringLiteral("Fit"), 1, QStringLiteral("Failed to load image: ") + photo.problem);
    const std::shared_ptr<MediaBudget::Share> held = photo.held;
    auto make = [=, image = std::move(photo.image)]() mutable {
        cancellation.check();
        QImage composed = createFitImage(image, fitSize());
        image = QImage();
        if (composed.isNull())
            throw DomainError(
                QStringLiteral("Fit"), 3, QStringLiteral("Failed to convert fit image to CIImage"));
        const std::shared_ptr<AVFrame> frame = clipFrame(composed);
        // Of the pictures only the frame is left, beside the encoder: the canvas goes before the
        // share shrinks to what the encoding holds. All of it goes back here, on the pool, as soon
        // as the clip is written or has failed.
        composed = QImage();
        const auto giveBack = qScopeGuard([&held] {
            if (held)
                held->release();
        });
        if (held)
            held->shrink(encoding);
        cancellation.check();
        return createFitVideo(*frame, photoSeconds, outputPath, 1, cancellation);
    };
    const QUrl clip = co_await m_media.run(std::move(make));
    cancellation.check();
    m_logger.logInfo(FIT_DETAIL, QStringLiteral("FIT处理成功: ") + outputPath);
    co_return FitItem(projId, QUrl::fromLocalFile(inputPath), clip, 0.0, 0, photoSeconds);
}

QImage Fit::createFitImage(const QImage& image, QSize targetSize)
{
    QImage canvas(targetSize, QImage::Format_RGB32);
    if (canvas.isNull())
        return canvas;
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(FitGeometry::fitRect(image.size(), targetSize), image);
    return canvas;
}

std::shared_ptr<AVFrame> Fit::clipFrame(const QImage& image)
{
    AvFramePtr frame = makeFrame([](AVFrame* canvas) {
        canvas->format = ClipFormat::pixelFormat;
        canvas->width = ClipFormat::width;
        canvas->height = ClipFormat::height;
    });
    const QImage picture = image.convertToFormat(QImage::Format_RGB32);
    AvFramePtr source = makeFrame();
    source->format = AV_PIX_FMT_RGB32; // QImage's RGB32 in memory order
    source->width = picture.width();
    source->height = picture.height();
    source->data[0] = const_cast<uint8_t*>(picture.constBits());
    source->linesize[0] = static_cast<int>(picture.bytesPerLine());
    Scaler().scale(source.get(), ClipFormat::pixelFormat, ClipFormat::size(), frame->data, frame->linesize);
    return { frame.release(), AvFrameFree() };
}

QUrl Fit::createFitVideo(
    AVFrame& frame, double duration, const QString& outputPath, int threads, const Cancellation& cancellation)
{
    FileSystem::createFolder(QFileInfo(outputPath).path());
    ClipWriter writer(outputPath, ClipFormat::Quality::highest, threads, false);
    const int frames = static_cast<int>(std::lround(duration * ClipFormat::frameRate));
    // Called off, the encode stops at its next frame and leaves no file.
    for (int k = 0; k < frames; ++k) {
        cancellation.check();
        frame.pts = k;
        writer.writePicture(&frame);
    }
    cancellation.check();
    writer.finish();
    if (!QFileInfo::exists(outputPath))
        throw DomainError(
            QStringLiteral("Fit"), -1, QStringLiteral("Failed to create output file at: ") + outputPath);
    return QUrl::fromLocalFile(outputPath);
}

QCoro::Task<FitItem> Fit::fitVideo(QString projId, QString inputPath, QString outputPath,
    Cancellation cancellation, VideosFirst::Video asking)
{
    m_logger.logInfo(FIT_DETAIL, QStringLiteral("开始处理: ") + inputPath);
    const VideoClip video = co_await exportVideo(inputPath, outputPath, cancellation, std::move(asking));
    // The record carries the source's own length, read when the source was first opened; a
    // source that does not tell gets its clip's.
    double duration = video.sourceSeconds;
    if (!(std::isfinite(duration) && duration > 0)) {
        auto measure = [=, reading = m_media.reading(cancellation)] {
            cancellation.check();
            return InputFile(outputPath, InputFile::Probe::quick, InputFile::Damage::tolerate,
                AVMEDIA_TYPE_UNKNOWN, reading)
                .durationSeconds();
        };
        duration = co_await m_media.run(std::move(measure));
    }
    cancellation.check();
    m_logger.logInfo(FIT_DETAIL, QStringLiteral("FIT处理成功: ") + outputPath);
    co_return FitItem(projId, QUrl::fromLocalFile(inputPath), video.clip, 0.0, 0, duration);
}

QCoro::Task<QUrl> Fit::processFitVideo(QString inputPath, QString outputPath, Cancellation cancellation)
{
    const VideoClip video = co_await exportVideo(inputPath, outputPath, cancellation);
    co_return video.clip;
}

QCoro::Task<Fit::VideoClip> Fit::exportVideo(
    QString inputPath, QString outputPath, Cancellation cancellation, VideosFirst::Video asking)
{
    // Counted from the start, so that the batch's first jobs know how many share the cores.
    const CodecJob job(m_media);
    // Told by the job once its threads are settled (or it waits for a codec turn), and in any case
    // once this video's attempts are over; shared with the job, which may tell it from its own
    // coroutine.
    const auto told = std::make_shared<VideosFirst::Video>(std::move(asking));
    const CodecJob::Settled settled = [told] { told->asked(); };
    // Every read of the source stops once the fit is called off, or at the quit.
    const InputFile::Control reading = m_media.reading(cancellation);
    auto inspect = [=] {
        cancellation.check();
        FileSystem::removeFile(outputPath);
        return inspectVideo(inputPath, reading);
    };
    VideoSource source = co_await m_media.run(std::move(inspect));
    const bool slices = source.picture.sliceThreads;
    // A raw stream is read through once for its length, holding no memory and no codec turn.
    if (source.unmeasured) {
        try {
            source.duration = co_await m_media.lengths().measure(inputPath, *source.unmeasured, cancellation);
        } catch (const MediaError& error) {
            source.lengthError = error;
        }
    }
    // Where not even the streams tell it, the export still says what is wrong with the file, and a
    // clip made gives its own length.
    if (source.lengthError)
        m_logger.logError(FIT,
            QStringLiteral("获取视频时长失败: %1, 错误: %2")
                .arg(inputPath, source.lengthError->description()));

    // A video that no attempt could export fails with the first attempt's error: that one names
    // the cause (a full disk, a damaged source); the later attempts only fail after it, the last
    // one always.
    std::exception_ptr firstError;
    std::exception_ptr lastError;
    for (size_t i = 0; i < presets().size(); ++i) {
        const Preset& preset = presets()[i];
        if (i > 0)
            m_logger.logInfo(FIT_DETAIL, QStringLiteral("尝试使用预设: ") + preset.name);
        try {
            if (!preset.quality)
                throw DomainError(
                    QStringLiteral("Fit"), 3, QStringLiteral("Failed to create export session"));
            const ClipFormat::Quality quality = *preset.quality;
            auto attempt = [=](CodecJob::Threads threads) {
                cancellation.check();
                exportClip(inputPath, outputPath, quality, threads, source.hasSound, cancellation, reading);
            };
            CodecJob::Bytes held = [source](CodecJob::Threads threads) {
                return MemoryCost::videoFit(
                    source.picture, source.hasSound, threads.encoder, threads.decoder);
            };
            QCoro::Task<> running
                = job.run(std::move(attempt), std::move(held), cancellation, slices, settled);
            co_await running;
            lastError = nullptr;
        } catch (...) {
            lastError = std::current_exception();
        }
        // A job refused or called off before it settled: the photos wait for it no longer.
        told->asked();
        // Called off: no other preset is tried.
        cancellation.check();
        if (!lastError)
            co_return VideoClip { QUrl::fromLocalFile(outputPath), source.duration };
        if (!firstError)
            firstError = lastError;
        const QString text = ErrorText::of(lastError);
        if (preset.quality) {
            // The exporter's own failure also goes to the console.
            Console::printLine(QStringLiteral("FIT: 导出失败: ") + text);
        }
        m_logger.logError(FIT_DETAIL, QStringLiteral("使用预设 %1 导出失败: %2").arg(preset.name, text));
    }
    std::rethrow_exception(firstError);
}
