// The media workers against the ffmpeg program doing the same work with the same settings and the
// same parallelism: fitting 16 camera clips (1080p H.264, 20 s) and 16 photos (4000 × 3000) into
// clips, and sampling a frame of each (uploads and descriptions served by the stand-in server).
// Inputs are made once under $ZELOX_BUILD_DIR/bench-media and reused. Prints a table, then the
// worst ratio of ours to ffmpeg and the peak memory of our batches.
#include "client/MemorySecretStore.h"
#include "client/NetworkClient.h"
#include "client/SessionManager.h"
#include "client/narvo/NarvoClient.h"
#include "client/zelo/OssClient.h"
#include "library/Logger.h"
#include "media/ClipFormat.h"
#include "media/FitGeometry.h"
#include "media/FrameGrabber.h"
#include "media/MediaPool.h"
#include "service/edit/ClipItem.h"
#include "service/edit/MediaItem.h"
#include "service/edit/fit/Fit.h"
#include "service/edit/sample/Sample.h"
#include "service/edit/sample/SampleConfig.h"
#include "support/BenchFolder.h"
#include "support/MediaFixtures.h"
#include "support/StandinServer.h"
#include "support/StdoutCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QSettings>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace {
constexpr int inputCount = 16;
const QSize clipSize(1920, 1080);
constexpr double clipSeconds = 20.0;
const QSize photoSize(4000, 3000);

void say(const QString& text)
{
    std::fputs(qPrintable(text + '\n'), stdout);
    std::fflush(stdout);
}

// The process's peak resident memory since the last reset, in MB.
double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0.0;
}

// Hands memory freed by earlier batches back to the system first, so that the peak is this
// batch's own.
void resetPeak()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Runs every command line with at most `parallel` ffmpeg processes at once; yields the seconds.
double runFfmpeg(const QList<QStringList>& commands, int parallel)
{
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    qsizetype next = 0;
    int running = 0;
    QString failure;
    std::function<void()> startNext = [&] {
        while (running < parallel && next < commands.size()) {
            auto* process = new QProcess(&loop);
            const QStringList arguments = commands[next++];
            QObject::connect(process, &QProcess::finished, &loop, [&, process, arguments](int code) {
                if (code != 0 && failure.isEmpty())
                    failure = arguments.join(' ') + ": " + QString::fromUtf8(process->readAllStandardError());
                process->deleteLater();
                --running;
                if (running == 0 && next == commands.size())
                    loop.quit();
                else
                    startNext();
            });
            ++running;
            process->start(QStringLiteral("ffmpeg"), arguments);
        }
    };
    startNext();
    loop.exec();
    if (!failure.isEmpty())
        throw std::runtime_error(("ffmpeg failed: " + failure).toStdString());
    return timer.nsecsElapsed() / 1e9;
}

// ffmpeg's arguments for our clip encoder: the same x264 settings, colours and container.
QStringList clipEncoder(int threads)
{
    return { "-c:v", "libx264", "-preset", ClipFormat::x264Preset(), "-profile:v", "high", "-level", "4.0",
        "-bf", "0", "-crf", QString::number(ClipFormat::rateFactor(ClipFormat::Quality::highest)),
        "-x264-params", ClipFormat::x264Params(), "-threads", QString::number(threads), "-colorspace",
        "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv", "-movflags",
        "+faststart", "-f", "mov" };
}

// The picture scaled to its place on the clip canvas, as our fitting does it.
QString canvasFilter(QSize upright)
{
    const QRect rect = FitGeometry::fitRect(upright, ClipFormat::size());
    return QStringLiteral("scale=%1:%2:flags=bicubic:out_color_matrix=bt709:out_range=tv,"
                          "pad=%3:%4:%5:%6:color=black,setsar=1")
        .arg(rect.width())
        .arg(rect.height())
        .arg(ClipFormat::width)
        .arg(ClipFormat::height)
        .arg(rect.x())
        .arg(rect.y());
}

// Runs a task to its end in an event loop that sleeps while it waits, as the app's main thread
// does (the tests' runner polls, which would take a core from the batch).
template <typename T> T wait(QCoro::Task<T>&& task)
{
    QEventLoop loop;
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    auto waiter = [&](QCoro::Task<T> running) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(running);
                result.emplace(true);
            } else {
                result.emplace(co_await std::move(running));
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    QCoro::Task<> waiting = waiter(std::move(task));
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

struct Measure {
    QString task;
    double ours = 0.0; // best of the rounds, seconds
    double ffmpeg = 0.0;
    double goal = 0.0; // the ratio not to exceed
    double peak = 0.0; // MB, the largest of the rounds
    double ratio() const { return ours / ffmpeg; }
};

class Bench {
public:
    Bench(QString root)
        : m_root(std::move(root))
    {
        m_inputs = QDir(m_root).filePath(QStringLiteral("inputs"));
        m_ffmpegOut = QDir(m_root).filePath(QStringLiteral("ffmpeg"));
        QDir().mkpath(m_inputs);
        QDir().mkpath(m_ffmpegOut);
    }

    void makeInputs()
    {
        for (int i = 0; i < inputCount; ++i) {
            m_clips << QDir(m_inputs).filePath(QStringLiteral("clip%1.mp4").arg(i, 2, 10, QLatin1Char('0')));
            m_photos << QDir(m_inputs).filePath(
                QStringLiteral("photo%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        }
        // One of each is made; the others are copies.
        if (!QFile::exists(m_clips.last()) || !QFile::exists(m_photos.last())) {
            say(QStringLiteral("making the inputs in %1 (once)").arg(m_inputs));
            for (const QString& path : m_clips + m_photos)
                QFile::remove(path);
            if (!MediaFixtures::makeCameraVideo(m_clips.first(), clipSize, clipSeconds)
                || !MediaFixtures::makeCameraPhoto(m_photos.first(), photoSize))
                throw std::runtime_error("could not make the inputs");
            for (int i = 1; i < inputCount; ++i) {
                QFile::copy(m_clips.first(), m_clips[i]);
                QFile::copy(m_photos.first(), m_photos[i]);
            }
        }
    }

    QList<Measure> run(int rounds)
    {
        StdoutCapture setupLines; // the sign-in's and the warm-up's log lines
        StandinServer server;
        QSettings settings(QDir(m_root).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        MemorySecretStore secrets;
        SessionManager session(settings, secrets);
        server.signIn(session);
        NetworkClient api(server.baseUrl(), &session);
        OssClient oss(api, session, {}, server.storageEndpoint());
        NarvoClient narvo(api);
        const QString documents = QDir(m_root).filePath(QStringLiteral("documents"));
        Logger logger(Logger::LogType::biz, documents);
        Fit fit(documents, logger);
        Sample sample(oss, narvo, documents, logger);

        // Credentials fetched and connections opened before anything is timed.
        sampleAll(sample, m_photos.mid(0, 1));
        setupLines.finish();

        const int parallel = MediaPool::pool()->maxThreadCount();
        const int threads = MediaPool::threadsPerJob(inputCount);
        say(QStringLiteral("%1 clips %2×%3 %4 s H.264, %1 photos %5×%6 JPEG; %7 jobs at once, %8 codec "
                           "thread(s) each; best of %9 rounds")
                .arg(inputCount)
                .arg(clipSize.width())
                .arg(clipSize.height())
                .arg(clipSeconds)
                .arg(photoSize.width())
                .arg(photoSize.height())
                .arg(parallel)
                .arg(threads)
                .arg(rounds));

        FrameGrabber probe(m_clips.first());
        const double duration = probe.duration();
        const QSize clipFrame = Sample::scaledSize(probe.displaySize(), SampleConfig::SAMPLE_PIXEL / 2);
        const double seconds = duration * Sample::videoSamplePos(duration).first().toDouble();
        const QSize photoFrame
            = Sample::scaledSize(QImageReader(m_photos.first()).size(), SampleConfig::SAMPLE_PIXEL / 2);

        QList<Measure> measures {
            { QStringLiteral("fit videos"), 0, 0, 1.0, 0 },
            { QStringLiteral("fit photos"), 0, 0, 1.0, 0 },
            { QStringLiteral("sample videos"), 0, 0, 0.5, 0 },
            { QStringLiteral("sample photos"), 0, 0, 0.5, 0 },
        };
        const QList<std::function<QList<QStringList>()>> ffmpegCommands {
            [&] {
                QList<QStringList> commands;
                for (int i = 0; i < inputCount; ++i)
                    commands << (QStringList { "-v", "error", "-y", "-filter_threads",
                                     QString::number(threads), "-threads", QString::number(threads), "-t",
                                     "1.5", "-i", m_clips[i], "-vf",
                                     canvasFilter(probe.displaySize()) + ",fps=30,format=yuv420p" }
                        + clipEncoder(threads)
                        + QStringList { "-c:a", "aac", "-b:a", "128k", "-ar", "48000", "-ac", "2",
                            output(QStringLiteral("FIT_clip%1.mov").arg(i)) });
                return commands;
            },
            [&] {
                QList<QStringList> commands;
                for (int i = 0; i < inputCount; ++i)
                    commands << (QStringList { "-v", "error", "-y", "-filter_threads",
                                     QString::number(threads), "-threads", QString::number(threads), "-i",
                                     m_photos[i], "-vf",
                                     canvasFilter(photoSize)
                                         + ",format=yuv420p,loop=loop=-1:size=1:start=0,setpts=N/30/TB",
                                     "-r", "30", "-frames:v", "21", "-an" }
                        + clipEncoder(threads)
                        + QStringList { output(QStringLiteral("FIT_photo%1.mov").arg(i)) });
                return commands;
            },
            [&] {
                QList<QStringList> commands;
                for (int i = 0; i < inputCount; ++i)
                    commands << QStringList { "-v", "error", "-y", "-threads", QString::number(threads),
                        "-ss", QString::number(seconds, 'f', 6), "-i", m_clips[i], "-frames:v", "1", "-vf",
                        QStringLiteral("scale=%1:%2:flags=bicubic")
                            .arg(clipFrame.width())
                            .arg(clipFrame.height()),
                        "-q:v", "2", output(QStringLiteral("SMPL_clip%1.jpg").arg(i)) };
                return commands;
            },
            [&] {
                QList<QStringList> commands;
                for (int i = 0; i < inputCount; ++i)
                    commands << QStringList { "-v", "error", "-y", "-threads", QString::number(threads), "-i",
                        m_photos[i], "-vf",
                        QStringLiteral("scale=%1:%2:flags=bicubic")
                            .arg(photoFrame.width())
                            .arg(photoFrame.height()),
                        "-q:v", "2", output(QStringLiteral("SMPL_photo%1.jpg").arg(i)) };
                return commands;
            },
        };
        const QList<std::function<void()>> ours {
            [&] { check(wait(fit.batchFit("bench", "PROJ_BENCH", items(m_clips)))); },
            [&] { check(wait(fit.batchFit("bench", "PROJ_BENCH", items(m_photos)))); },
            [&] { sampleAll(sample, m_clips); },
            [&] { sampleAll(sample, m_photos); },
        };
        for (int round = 0; round < rounds; ++round) {
            for (qsizetype m = 0; m < measures.size(); ++m) {
                Measure& measure = measures[m];
                const double theirs = runFfmpeg(ffmpegCommands[m](), parallel);
                QElapsedTimer timer;
                resetPeak();
                StdoutCapture quiet; // our log lines
                timer.start();
                ours[m]();
                const double mine = timer.nsecsElapsed() / 1e9;
                quiet.finish();
                const double peak = peakMegabytes();
                say(QStringLiteral("  round %1 %2: ours %3 s, ffmpeg %4 s, peak %5 MB")
                        .arg(round + 1)
                        .arg(measure.task)
                        .arg(mine, 0, 'f', 3)
                        .arg(theirs, 0, 'f', 3)
                        .arg(peak, 0, 'f', 0));
                measure.ours = round == 0 ? mine : std::min(measure.ours, mine);
                measure.ffmpeg = round == 0 ? theirs : std::min(measure.ffmpeg, theirs);
                measure.peak = std::max(measure.peak, peak);
            }
        }
        return measures;
    }

private:
    QString output(const QString& name) const { return QDir(m_ffmpegOut).filePath(name); }

    static QList<MediaItem> items(const QStringList& paths)
    {
        QList<MediaItem> list;
        for (const QString& path : paths)
            list << MediaItem::fromUrl(QUrl::fromLocalFile(path));
        return list;
    }

    static void check(const Fit::Result& result)
    {
        for (const auto& record : result) {
            if (!record)
                throw std::runtime_error("a fit failed");
        }
    }

    static void sampleAll(Sample& sample, const QStringList& paths)
    {
        QList<ClipItem> clips;
        for (const MediaItem& item : items(paths))
            clips << ClipItem(item);
        clips = wait(sample.batchSample("bench", "PROJ_BENCH", clips));
        for (const ClipItem& clip : clips) {
            if (clip.smplItems.size() != 1 || clip.smplItems.first().subline.isEmpty())
                throw std::runtime_error("a sample was not stored and described");
        }
    }

    QString m_root;
    QString m_inputs;
    QString m_ffmpegOut;
    QStringList m_clips;
    QStringList m_photos;
};
} // namespace

int main(int argc, char** argv)
{
    const std::optional<QString> folder = BenchFolder::enter(QStringLiteral("bench-media"));
    if (!folder)
        return 2;
    const QString root = *folder;
    QCoreApplication app(argc, argv);

    try {
        Bench bench(root);
        bench.makeInputs();
        const int rounds = qEnvironmentVariableIsSet("ZELOX_BENCH_ROUNDS")
            ? std::max(1, qEnvironmentVariableIntValue("ZELOX_BENCH_ROUNDS"))
            : 3;
        const QList<Measure> measures = bench.run(rounds);

        say(QStringLiteral("%1 %2 %3 %4 %5 %6")
                .arg(QStringLiteral("task"), -15)
                .arg(QStringLiteral("ours s"), 8)
                .arg(QStringLiteral("ffmpeg s"), 9)
                .arg(QStringLiteral("ratio"), 6)
                .arg(QStringLiteral("goal"), 6)
                .arg(QStringLiteral("peak MB"), 8));
        double worstFit = 0.0;
        double worstSample = 0.0;
        double peak = 0.0;
        for (const Measure& measure : measures) {
            say(QStringLiteral("%1 %2 %3 %4 %5 %6")
                    .arg(measure.task, -15)
                    .arg(measure.ours, 8, 'f', 3)
                    .arg(measure.ffmpeg, 9, 'f', 3)
                    .arg(measure.ratio(), 6, 'f', 2)
                    .arg(QStringLiteral("≤ %1").arg(measure.goal, 0, 'f', 1), 6)
                    .arg(measure.peak, 8, 'f', 0));
            double& worst = measure.goal < 1.0 ? worstSample : worstFit;
            worst = std::max(worst, measure.ratio());
            peak = std::max(peak, measure.peak);
        }
        say(QStringLiteral("worst ratio to ffmpeg: fitting %1 × (goal ≤ 1.0), sampling %2 × (goal ≤ 0.5); "
                           "peak memory of a %3-file batch: %4 MB (goal < 1536 MB)")
                .arg(worstFit, 0, 'f', 2)
                .arg(worstSample, 0, 'f', 2)
                .arg(inputCount)
                .arg(peak, 0, 'f', 0));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "MediaBench failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
