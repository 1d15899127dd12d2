#include "service/edit/sample/Sample.h"

#include "client/narvo/NarvoClient.h"
#include "client/zelo/OssClient.h"
#include "library/DomainError.h"
#include "library/Logger.h"
#include "media/budget/MediaPool.h"
#include "media/budget/MemoryCost.h"
#include "media/photos/ImageFile.h"
#include "media/photos/PhotoReader.h"
#include "media/read/InputFile.h"
#include "media/read/MeasuredLengths.h"
#include "media/read/StreamDecoder.h"
#include "service/edit/BatchFileNames.h"
#include "service/edit/ErrorText.h"
#include "service/edit/MediaBatch.h"
#include "service/edit/PathName.h"
#include "service/edit/ProgressText.h"
#include "service/edit/sample/SampleConfig.h"
#include "service/edit/sample/VideoFrames.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace {
const QString SMPL = QStringLiteral("SMPL");
const QString SMPL_DETAIL = QStringLiteral("SMPL-DETAIL");
constexpr int samplePixel = SampleConfig::SAMPLE_PIXEL / 2;
} // namespace

// The state of one batch, shared by its tasks on the main thread; only the two flags are also read
// by their media work.
struct Sample::Batch {
    // Thrown by check() once the batch has failed; the task it ends reports nothing more.
    struct Cancelled { };

    Batch(QList<ClipItem> items, ProgressCallback progressCallback, Cancellation calledOff)
        : items(std::move(items))
        , progressCallback(std::move(progressCallback))
        , calledOff(std::move(calledOff))
        , stopOnCallOff(this->calledOff.whenCancelled([stop = stop] { stop.cancel(); }))
    {
    }

    // The batch's own copy of the clips, returned when every task has ended.
    QList<ClipItem> items;
    ProgressCallback progressCallback;
    // The caller's: set when the batch's result is no longer wanted.
    Cancellation calledOff;
    // Set once the batch is called off or has failed: ends a photo's wait for memory and its
    // decode (check() tells the two apart).
    Cancellation stop;
    Cancellation::Subscription stopOnCallOff;
    qsizetype total = 0;
    qsizetype done = 0;
    // Set by the first task that fails, with its error; every task checks it between its steps,
    // and media work queued before the failure checks it before it starts.
    std::atomic<bool> cancelled = false;
    std::exception_ptr error;

    void check() const
    {
        calledOff.check();
        if (cancelled)
            throw Cancelled {};
    }
    void report(const QString& path, ClipVizStatus status) const
    {
        if (progressCallback)
            progressCallback(path, status);
    }
    // Ends the batch with `failure` unless an earlier one ended it.
    void fail(std::exception_ptr failure)
    {
        cancelled = true;
        stop.cancel();
        if (!error)
            error = std::move(failure);
    }
};

Sample::Sample(
    MediaPool& media, OssClient& ossClient, NarvoClient& narvoClient, QString documentsDir, Logger& logger)
    : m_media(media)
    , m_ossClient(ossClient)
    , m_narvoClient(narvoClient)
    , m_documentsDir(std::move(documentsDir))
    , m_logger(logger)
{
}

QStringList Sample::videoSamplePos(double duration)
{
    static const std::pair<double, QString> classes[] { { 5.0, QStringLiteral("5s") },
        { 15.0, QStringLiteral("15s") }, { 30.0, QStringLiteral("30s") }, { 60.0, QStringLiteral("60s") },
        { 180.0, QStringLiteral("180s") } };
    for (const auto& [bound, key] : classes) {
        if (duration <= bound)
            return SampleConfig::SAMPLE_VIDEO_POS.value(key);
    }
    return SampleConfig::SAMPLE_VIDEO_POS.value(QStringLiteral("480s"));
}

QSize Sample::scaledSize(QSize size, int maxPixel)
{
    const double scale = static_cast<double>(maxPixel) / std::max(size.width(), size.height());
    const QSize scaled(static_cast<int>(std::floor(size.width() * scale)),
        static_cast<int>(std::floor(size.height() * scale)));
    return scaled.isEmpty() ? size : scaled;
}

std::optional<qint64> Sample::frameNumber(double seconds, double frameRate)
{
    const double frame = seconds * frameRate;
    // 2^63: the first value a signed 64-bit number cannot hold.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(frame) || frame >= limit || frame < -limit)
        return std::nullopt;
    return static_cast<qint64>(frame);
}

QString Sample::videoFrameName(const QString& fileName, int index, double seconds, qint64 frame)
{
    return PathName::limited(SampleConfig::SAMPLE_FILE_PREFIX,
        PathName::deletingExtension(fileName) + QLatin1Char('.') + PathName::extension(fileName),
        QLatin1Char('_') + QString::number(index) + QLatin1Char('_') + QString::asprintf("%.3f", seconds)
            + QStringLiteral("s_f") + QString::number(frame) + SampleConfig::SAMPLE_FILE_EXT);
}

QCoro::Task<QList<ClipItem>> Sample::batchSample(QString userId, QString projId, QList<ClipItem> items,
    ProgressCallback progressCallback, Cancellation cancellation)
{
    QStringList paths;
    for (const ClipItem& item : items)
        paths.append(item.origin.path);
    const MediaBatch start(m_documentsDir, userId, projId, SampleConfig::SAMPLE_DIR,
        SampleConfig::SAMPLE_FILE_PREFIX, SampleConfig::SAMPLE_FILE_EXT, paths, cancellation);
    const QString folder = start.folder();

    // One task per source path. Sources whose file names would give the same frame file get
    // numbered names.
    QList<std::pair<QString, QString>> imageNames;
    QList<std::pair<QString, QString>> videoNames;
    for (const MediaBatch::Source& source : start.sources()) {
        const ClipItem& first = items.at(source.places.first());
        if (first.type == MediaType::image)
            imageNames.append({ source.path, start.wantedName(first.origin.fileName) });
        else if (first.type == MediaType::video)
            videoNames.append({ source.path, first.origin.fileName });
    }
    QHash<QString, QString> names = BatchFileNames::assign(imageNames);
    names.insert(BatchFileNames::assign(videoNames));

    Batch batch(std::move(items), std::move(progressCallback), std::move(cancellation));
    batch.total = start.sources().size();
    m_logger.logInfo(SMPL, QStringLiteral("开始处理，总任务数: %1").arg(batch.total));
    const int threads = MediaPool::threadsPerJob(static_cast<int>(videoNames.size()));
    // Every task starts at once; each writes its result as it finishes.
    std::vector<QCoro::Task<>> tasks;
    tasks.reserve(start.sources().size());
    for (const MediaBatch::Source& source : start.sources()) {
        const ClipItem clip = batch.items.at(source.places.first());
        tasks.push_back(
            sampleClip(clip, source.places, folder, names.value(source.path), projId, threads, batch));
    }
    for (QCoro::Task<>& task : tasks)
        co_await task;
    batch.calledOff.check();
    if (batch.error)
        std::rethrow_exception(batch.error);
    m_logger.logInfo(SMPL, QStringLiteral("处理完成，共处理 %1 个任务").arg(batch.done));
    co_return std::move(batch.items);
}

QCoro::Task<> Sample::sampleClip(ClipItem clip, QList<qsizetype> indexes, QString folder, QString name,
    QString projId, int threads, Batch& batch)
{
    const QString path = clip.origin.path;
    try {
        batch.check();
        batch.report(path, ClipVizStatus::loading);
        Samples samples;
        if (clip.type == MediaType::image)
            samples = co_await sampleImage(projId, path, QDir(folder).filePath(name), batch);
        else if (clip.type == MediaType::video)
            samples = co_await sampleVideo(projId, path, folder, name, threads, batch);
        batch.check();
        // A frame that was not stored or described leaves the file out of the plan: it must not
        // look finished.
        batch.report(path, samples.complete ? ClipVizStatus::done : ClipVizStatus::failed);
        for (const qsizetype index : indexes)
            batch.items[index].smplItems = samples.items;
        ++batch.done;
        m_logger.logInfo(SMPL, ProgressText::of(batch.done, batch.total));
    } catch (const Batch::Cancelled&) {
        // The batch has failed already; this task's result is not wanted.
    } catch (const Cancellation::Cancelled&) {
        // Called off by the caller: nothing of it is reported.
        batch.fail(std::current_exception());
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        m_logger.logError(
            SMPL_DETAIL, QStringLiteral("采样失败: %1, 错误: %2").arg(path, ErrorText::of(error)));
        batch.report(path, ClipVizStatus::failed);
        batch.fail(error);
    }
}

QCoro::Task<Sample::Samples> Sample::sampleImage(
    QString projId, QString inputPath, QString outputPath, Batch& batch)
{
    m_logger.logInfo(SMPL_DETAIL, QStringLiteral("开始处理: ") + inputPath);
    // Decoded straight to the frame size, upright by the photo's EXIF orientation.
    const ImageFile::SizeFor frameSize = [](QSize upright) { return scaledSize(upright, samplePixel); };
    PhotoReader::Photo photo;
    try {
        photo = co_await PhotoReader::read(m_media, inputPath, frameSize, batch.stop);
    } catch (const Cancellation::Cancelled&) {
        batch.check(); // failed, or called off
        throw;
    }
    if (photo.image.isNull())
        throw DomainError(
            QStringLiteral("Sample"), 1, QStringLiteral("Failed to load image: ") + photo.problem);
    auto write = [=, &cancelled = batch.cancelled, calledOff = batch.calledOff] {
        // Called off while it was decoded (a sign-out): no frame is written afterwards.
        calledOff.check();
        if (cancelled)
            throw Batch::Cancelled {};
        ImageFile::writeJpeg(photo.image, outputPath, JPEG_QUALITY);
    };
    co_await m_media.run(std::move(write));
    m_logger.logInfo(SMPL_DETAIL, QStringLiteral("SMPL采样成功: ") + outputPath);

    // The image keeps its frame whatever the upload and the description give.
    SmplItem item(projId, QUrl::fromLocalFile(inputPath), QUrl::fromLocalFile(outputPath), 0.0, 0, {}, {});
    batch.check();
    bool complete = co_await uploadSample(item, batch.calledOff);
    if (complete) {
        batch.check();
        complete = co_await recoSample(item, batch.calledOff);
    }
    Samples samples { { item }, complete };
    co_return samples;
}

QCoro::Task<Sample::Samples> Sample::sampleVideo(
    QString projId, QString inputPath, QString folder, QString fileName, int threads, Batch& batch)
{
    m_logger.logInfo(SMPL_DETAIL, QStringLiteral("开始处理: ") + inputPath);
    // Every read of the file stops once the batch is called off or has failed, or at the quit.
    const InputFile::Control reading = m_media.reading(batch.stop);
    // What a grab holds, told by the video's headers: its decoder with the pictures it keeps, and
    // the frame it makes. A decoder whose usual threads would hold more than the whole budget works
    // with fewer (or with slice threads); one that needs more even then is grabbed alone. The
    // video's length as the same opening tells it, where it tells it without reading the file
    // through.
    const MediaBudget memory = m_media.memory();
    struct Grab {
        StreamDecoder::Threads threads;
        qint64 bytes = 0;
        std::optional<MeasuredLengths::Length> length;
    };
    auto measure = [=, &cancelled = batch.cancelled, calledOff = batch.calledOff, room = memory.total()] {
        calledOff.check();
        if (cancelled)
            throw Batch::Cancelled {};
        InputFile input(
            inputPath, InputFile::Probe::quick, InputFile::Damage::tolerate, AVMEDIA_TYPE_VIDEO, reading);
        const int index = input.bestStream(AVMEDIA_TYPE_VIDEO);
        if (index < 0)
            throw MediaError::fromAv(AVERROR_STREAM_NOT_FOUND, QStringLiteral("find video stream"));
        const MemoryCost::Video video = MemoryCost::videoIn(input, index);
        const QSize most(SampleConfig::SAMPLE_PIXEL, SampleConfig::SAMPLE_PIXEL);
        const qint64 frame = MemoryCost::image(most) + MemoryCost::drawing(video, most);
        const auto bytes = [&video, frame](StreamDecoder::Threads threads) {
            return MemoryCost::decoder(video, threads) + frame;
        };
        const StreamDecoder::Threads chosen = MemoryCost::decoderThreads(video, threads, room, bytes);
        Grab grab { chosen, bytes(chosen), std::nullopt };
        try {
            if (const std::optional<double> told = input.toldSeconds())
                grab.length = MeasuredLengths::Length { *told, std::nullopt };
        } catch (const MediaError& error) {
            grab.length = MeasuredLengths::Length { 0.0, error };
        }
        return grab;
    };
    const Grab grab = co_await m_media.run(std::move(measure));
    const qint64 grabBytes = grab.bytes;
    // A raw stream, or a recording whose header tells no length, is read through once for it,
    // here, holding no memory: its grabs, which hold their share, find it measured.
    std::optional<MeasuredLengths::Length> length = grab.length;
    if (!length) {
        try {
            const double seconds
                = co_await m_media.lengths().measure(inputPath, AVMEDIA_TYPE_VIDEO, batch.stop);
            length = MeasuredLengths::Length { seconds, std::nullopt };
        } catch (const Cancellation::Cancelled&) {
            batch.check(); // failed, or called off
            throw;
        } catch (const MediaError& error) {
            length = MeasuredLengths::Length { 0.0, error };
        }
    }
    auto frames = std::make_shared<VideoFrames>(inputPath, folder, fileName, grab.threads, length, reading);
    Samples samples;
    for (bool more = true; more;) {
        batch.check();
        // Each grab waits for its memory without holding a thread.
        std::shared_ptr<MediaBudget::Share> share;
        try {
            MediaBudget::Share taken
                = co_await memory.take(grabBytes, MediaBudget::Turn::background, batch.stop);
            share = std::make_shared<MediaBudget::Share>(std::move(taken));
        } catch (const Cancellation::Cancelled&) {
            batch.check(); // failed, or called off
            throw;
        }
        auto next = [frames, share, &cancelled = batch.cancelled, calledOff = batch.calledOff] {
            calledOff.check();
            if (cancelled)
                throw Batch::Cancelled {};
            VideoFrames::Step step = frames->next(calledOff);
            share->release();
            return step;
        };
        const VideoFrames::Step step = co_await m_media.run(std::move(next));
        more = step.more;
        for (const QString& position : step.invalid)
            m_logger.logError(SMPL_DETAIL, QStringLiteral("无效的采样位置: ") + position);
        if (!step.frame)
            continue;
        const VideoFrames::Frame& frame = *step.frame;
        m_logger.logInfo(SMPL_DETAIL, QStringLiteral("SMPL采样成功: ") + frame.path);

        // A video keeps only frames that were both stored and described.
        SmplItem item(projId, QUrl::fromLocalFile(inputPath), QUrl::fromLocalFile(frame.path), frame.seconds,
            frame.number, {}, {});
        batch.check();
        if (!co_await uploadSample(item, batch.calledOff)) {
            samples.complete = false;
            continue;
        }
        batch.check();
        if (!co_await recoSample(item, batch.calledOff)) {
            samples.complete = false;
            continue;
        }
        samples.items.append(item);
    }
    // A video none of whose positions gave a frame has nothing to plan with either.
    samples.complete = samples.complete && !samples.items.isEmpty();
    co_return samples;
}

QCoro::Task<bool> Sample::uploadSample(SmplItem& item, Cancellation calledOff)
{
    const QString path = item.sampleURL.toLocalFile();
    QFile file(path);
    const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (file.error() != QFileDevice::NoError) {
        m_logger.logError(SMPL_DETAIL, QStringLiteral("读取文件失败: ") + path);
        co_return false;
    }
    const QString key = item.projId + QLatin1Char('/') + item.sampleURL.fileName();
    const OssClient::Stored stored = co_await m_ossClient.putObject(key, data, calledOff);
    if (stored.fullKey.isEmpty()) {
        m_logger.logError(SMPL_DETAIL,
            QStringLiteral("上传失败: %1, 源文件: %2, 错误: %3")
                .arg(path, item.originURL.toLocalFile(), stored.failure));
        co_return false;
    }
    item.objectURL = stored.fullKey;
    m_logger.logInfo(SMPL_DETAIL, QStringLiteral("上传成功: ") + path);
    co_return true;
}

QCoro::Task<bool> Sample::recoSample(SmplItem& item, Cancellation calledOff)
{
    // Named as an upload's failure is: the frame, its source file and the cause.
    const auto failed = [this, frame = item.sampleURL.toLocalFile(), source = item.originURL.toLocalFile()](
                            const QString& cause) {
        m_logger.logInfo(
            SMPL_DETAIL, QStringLiteral("识别失败: %1, 源文件: %2, 错误: %3").arg(frame, source, cause));
    };
    // Signed with live credentials right away: the service fetches the frame at once.
    const QString address = co_await m_ossClient.objectAddress(item.objectURL, calledOff);
    if (address.isEmpty()) {
        // A description of nothing is not asked for.
        failed(QStringLiteral("no address for the stored frame"));
        co_return false;
    }
    const QList<QString> images { address };
    try {
        const ChatResponse reply = co_await m_narvoClient.recoSmpl(images, calledOff);
        m_logger.logInfo(SMPL_DETAIL, QStringLiteral("识别结果: ") + reply.content);
        item.subline = reply.content;
        co_return true;
    } catch (const Cancellation::Cancelled&) {
        throw;
    } catch (...) {
        failed(ErrorText::of(std::current_exception()));
    }
    co_return false;
}
