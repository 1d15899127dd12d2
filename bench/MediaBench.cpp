// The media workers against the ffmpeg program doing the same work with the same settings and the
// same parallelism (fitting also against one ffmpeg process a core, ffmpeg's fastest): fitting 16
// camera clips (1080p H.264, 20 s) and 16 photos (4000 × 3000) into clips, and sampling a frame of
// each (uploads and descriptions served by the stand-in server). Then our fitting of 8 and of 4
// clips alone, for how a smaller batch uses the cores. Each round runs every task, ffmpeg's way
// first and then ours, and each ratio is the median of the rounds' ratios, so that a burst of
// other work on the machine does not decide a line alone; the short tasks (the photos' fitting,
// the sampling, 8 and 4 clips alone) run at least nine rounds. Inputs are made once under
// $ZELOX_BUILD_DIR/bench-media and reused. Prints a table (best times, median ratios), then one
// line per goal, each ending in "met" or "MISSED": the ratio of ours to ffmpeg per task, the peak
// memory of a 16-file fitting batch, the share of all cores busy while 16 clips are fitted, 4
// clips' time against 8's, and the peak memory of a mixed batch (four progressive photos of
// 12000 × 9000, whose decodes hold 324 MB each, and six of the clips, fitted together). Then the
// cost of HDR: 16 clips of 1080p 10-bit HEVC tagged HLG fitted against the same stream tagged
// BT.709 SDR. Then 4 of the clips and 16 of the photos fitted in one batch against the clips alone
// plus the photos alone. Then one 3 s 8K HEVC 10-bit clip fitted alone (its decoder needs more than
// the whole memory budget even with one thread): its peak memory, and its time against ffmpeg's with
// one decoder thread. Then the sampling of a 10-minute 1080p recording written live (Matroska
// with neither a duration nor cues) against the same stream remuxed with both. Then the sampling
// of a 2 GB raw H.264 stream, whose length only its pictures tell, against ffmpeg reading it
// through once. Last, the length of live recordings read from their end against FFmpeg reading
// them through, and the memory it holds.
#include "client/MemorySecretStore.h"
#include "client/NetworkClient.h"
#include "client/SessionManager.h"
#include "client/narvo/NarvoClient.h"
#include "client/zelo/OssClient.h"
#include "library/Logger.h"
#include "library/ProcessSettings.h"
#include "media/av/AvLog.h"
#include "media/budget/CodecJob.h"
#include "media/budget/MediaPool.h"
#include "media/budget/MemoryCost.h"
#include "media/fit/FitGeometry.h"
#include "media/read/FrameGrabber.h"
#include "media/read/InputFile.h"
#include "media/read/MeasuredLengths.h"
#include "media/write/ClipFormat.h"
#include "service/edit/ClipItem.h"
#include "service/edit/MediaItem.h"
#include "service/edit/fit/Fit.h"
#include "service/edit/sample/Sample.h"
#include "service/edit/sample/SampleConfig.h"
#include "service/edit/sample/VideoFrames.h"
#include "support/BenchFolder.h"
#include "support/CameraClipMemory.h"
#include "support/HeapPeak.h"
#include "support/MatroskaShapes.h"
#include "support/MediaFixtures.h"
#include "support/ProcessFigures.h"
#include "support/StandinServer.h"
#include "support/StdoutCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QScopeGuard>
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
const QSize bigPhotoSize(12000, 9000);
constexpr int BIG_PHOTOS = 4;
constexpr int MIXED_CLIPS = 6;
constexpr int MIXED_ROUNDS = 3;
const QSize clipSize(1920, 1080);
constexpr double clipSeconds = 20.0;
const QSize photoSize(4000, 3000);
const QSize eightK(7680, 4320);
constexpr double EIGHT_K_SECONDS = 3.0;
constexpr int EIGHT_K_ROUNDS = 3;
// The short tasks, whose best time a moment of other work on the machine moves most, run at least
// this many rounds: the fitting of 8 and of 4 clips alone, held against each other, the fitting
// of the photos and the sampling. With the best of five, the small batches' line still moved by
// several points from run to run.
constexpr int SHORT_TASK_ROUNDS = 9;

void say(const QString& text)
{
    std::fputs(qPrintable(text + '\n'), stdout);
    std::fflush(stdout);
}

// Hands memory freed by earlier batches back to the system first, so that the peak is this
// batch's own.
void resetPeak()
{
    malloc_trim(0);
    ProcessFigures::resetPeak();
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

// The media records of `paths`.
QList<MediaItem> itemsOf(const QStringList& paths)
{
    QList<MediaItem> items;
    for (const QString& path : paths)
        items << MediaItem::fromUrl(QUrl::fromLocalFile(path));
    return items;
}

// Throws when a fit of the batch failed.
void check(const Fit::Result& result)
{
    for (const auto& record : result) {
        if (!record)
            throw std::runtime_error("a fit failed");
    }
}

// Fits `items` in one batch of `fit`, our log lines kept off the console; yields its seconds and,
// with `peak`, raises it to the process's peak memory meanwhile. Throws when a fit failed.
double fitTimed(Fit& fit, const QList<MediaItem>& items, double* peak)
{
    resetPeak();
    StdoutCapture quiet; // our log lines
    QElapsedTimer timer;
    timer.start();
    const Fit::Result result = wait(fit.batchFit("bench", "PROJ_BENCH", items));
    const double seconds = timer.nsecsElapsed() / 1e9;
    quiet.finish();
    check(result);
    if (peak)
        *peak = std::max(*peak, ProcessFigures::peakMegabytes());
    return seconds;
}

// Two tasks timed in each of `rounds` rounds, which goes first taking turns (the first on even
// rounds), so that a burst of other work does not fall on one alone: the best seconds of each and
// the median of the rounds' ratios, the second's against the first's. `tell(round, first,
// second)` says each round's seconds.
struct PairedRounds {
    double firstBest = 0.0;
    double secondBest = 0.0;
    double ratio = 0.0;
};
PairedRounds timePaired(int rounds, const std::function<double()>& first,
    const std::function<double()>& second, const std::function<void(int, double, double)>& tell)
{
    PairedRounds figures;
    QList<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        double a = 0.0;
        double b = 0.0;
        if (round % 2 == 0) {
            a = first();
            b = second();
        } else {
            b = second();
            a = first();
        }
        tell(round, a, b);
        figures.firstBest = round == 0 ? a : std::min(figures.firstBest, a);
        figures.secondBest = round == 0 ? b : std::min(figures.secondBest, b);
        ratios << b / a;
    }
    figures.ratio = ProcessFigures::median(ratios);
    return figures;
}

// The stand-in server and, over it, the clients of a user signed in, with the app's logs in the
// benchmark's documents folder and its settings in `settingsName` there: what sampling talks to.
struct SignedIn {
    SignedIn(const QString& root, const QString& settingsName)
        : settings(QDir(root).filePath(settingsName), QSettings::IniFormat)
        , documents(QDir(root).filePath(QStringLiteral("documents")))
        , logger(Logger::LogType::biz, documents)
        , clientLog(Logger::LogType::client, documents)
        , session(settings, secrets, clientLog, logger)
    {
        server.signIn(session);
    }

    StandinServer server;
    QSettings settings;
    MemorySecretStore secrets;
    const QString documents;
    Logger logger;
    Logger clientLog;
    SessionManager session;
    NetworkClient api { server.baseUrl(), session };
    OssClient oss { api, session, {}, server.storageEndpoint() };
    NarvoClient narvo { api };
};

// How ffmpeg runs a task's commands: this many processes at once, with this many threads each.
struct Way {
    int parallel = 1;
    int threads = 1;
    bool operator==(const Way&) const = default;
    QString text() const
    {
        return QStringLiteral("%1 at once, %2 thread(s) each").arg(parallel).arg(threads);
    }
};

struct Measure {
    QString task;
    double goal = 0.0; // the ratio not to exceed; 0 for ours alone
    QList<Way> ways; // ffmpeg's, the first with our own parallelism
    int rounds = 0; // at least this many rounds; 0 for the bench's own count
    double ours = 0.0; // best of the rounds, seconds
    QList<double> ffmpeg {}; // best of the rounds, seconds, one per way
    double busy = 0.0; // the share of all cores our process kept busy in its best round
    double peak = 0.0; // MB, the largest of the rounds
    QList<double> oursRounds {}; // seconds, each round's
    QList<QList<double>> ffmpegRounds {}; // seconds, each round's, one list per way
    // Ours against ffmpeg's way: the median of the rounds' ratios. A round runs ffmpeg and then
    // ours, so the two of a round share the machine's state, and a burst of other work in one
    // round moves neither side's figure alone, as it would the ratio of two best times.
    double ratio(qsizetype way = 0) const
    {
        QList<double> ratios;
        for (qsizetype round = 0; round < oursRounds.size(); ++round)
            ratios << oursRounds[round] / ffmpegRounds[way][round];
        return ProcessFigures::median(ratios);
    }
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
        for (int i = 0; i < BIG_PHOTOS; ++i)
            m_bigPhotos << QDir(m_inputs).filePath(QStringLiteral("progressive%1.jpg").arg(i));
        // One of each is made; the others are copies.
        if (!QFile::exists(m_bigPhotos.last())) {
            say(QStringLiteral("making the progressive photos in %1 (once)").arg(m_inputs));
            for (const QString& path : m_bigPhotos)
                QFile::remove(path);
            if (!MediaFixtures::makeProgressivePhoto(m_bigPhotos.first(), bigPhotoSize))
                throw std::runtime_error("could not make the progressive photo");
            for (int i = 1; i < BIG_PHOTOS; ++i)
                QFile::copy(m_bigPhotos.first(), m_bigPhotos[i]);
        }
        m_eightKClip = QDir(m_inputs).filePath(QStringLiteral("hevc8k.mp4"));
        if (!QFile::exists(m_eightKClip)) {
            say(QStringLiteral("making the 8K HEVC clip in %1 (once)").arg(m_inputs));
            // 10-bit HEVC as phones and cameras record it, in wavefronts as x265 writes it.
            const QString pending = m_eightKClip + QStringLiteral(".part.mp4");
            runFfmpeg({ { "-v", "error", "-y", "-f", "lavfi", "-i",
                          QStringLiteral("testsrc2=size=%1x%2:rate=30:duration=%3")
                              .arg(eightK.width())
                              .arg(eightK.height())
                              .arg(EIGHT_K_SECONDS),
                          "-pix_fmt", "yuv420p10le", "-c:v", "libx265", "-preset", "ultrafast",
                          "-x265-params", "log-level=error", "-tag:v", "hvc1", pending } },
                1);
            if (!QFile::rename(pending, m_eightKClip))
                throw std::runtime_error("could not make the 8K clip");
        }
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

    // The largest peak of the mixed batch's rounds, in MB.
    double mixedPeak() const { return m_mixedPeak; }

    // The 8K clip fitted alone: its largest peak in MB, its best time and ffmpeg's, and the median
    // of the rounds' ratios.
    struct Alone {
        double peak = 0.0;
        double ours = 0.0;
        double ffmpeg = 0.0;
        double ratio = 0.0;
    };
    const Alone& eightKClip() const { return m_eightK; }

    QList<Measure> run(int rounds)
    {
        StdoutCapture setupLines; // the sign-in's and the warm-up's log lines
        SignedIn user(m_root, QStringLiteral("settings.ini"));
        const QString& documents = user.documents;
        Logger& logger = user.logger;
        MediaPool media;
        Fit fit(media, documents, logger);
        Sample sample(media, user.oss, user.narvo, documents, logger);

        // Credentials fetched and connections opened before anything is timed.
        sampleAll(sample, m_photos.mid(0, 1));
        setupLines.finish();

        // ffmpeg runs each task as we do: fitting as many files at once as our codec jobs, with
        // the threads each of those gets in a long batch; sampling one file a core, one thread each.
        // Fitting is also compared with ffmpeg's one process a core, its fastest on this machine.
        const int cores = ProcessFigures::cores();
        const Way ourFitting { CodecJob::maxRunning(),
            CodecJob::threadsFor(
                inputCount, 0, 0, cores, CodecJob::maxRunning(), CameraClipMemory::of(clipSize))
                .encoder };
        const Way ourSampling { media.pool()->maxThreadCount(), MediaPool::threadsPerJob(inputCount) };
        const Way perCore { cores, 1 };
        // Where our fitting runs one job a core, one thread each, the two are one.
        const QList<Way> fittingWays
            = ourFitting == perCore ? QList<Way> { ourFitting } : QList<Way> { ourFitting, perCore };
        say(QStringLiteral("%1 clips %2×%3 %4 s H.264, %1 photos %5×%6 JPEG; our fitting and ffmpeg's: %7; "
                           "sampling: %8; %9 rounds (photos' fitting, sampling, 8 and 4 clips alone: %10)")
                .arg(inputCount)
                .arg(clipSize.width())
                .arg(clipSize.height())
                .arg(clipSeconds)
                .arg(photoSize.width())
                .arg(photoSize.height())
                .arg(ourFitting.text(), ourSampling.text())
                .arg(rounds)
                .arg(std::max(rounds, SHORT_TASK_ROUNDS)));

        FrameGrabber probe(m_clips.first());
        const double duration = probe.duration();
        const QSize clipFrame = Sample::scaledSize(probe.displaySize(), SampleConfig::SAMPLE_PIXEL / 2);
        const double seconds = duration * Sample::videoSamplePos(duration).first().toDouble();
        const QSize photoFrame
            = Sample::scaledSize(QImageReader(m_photos.first()).size(), SampleConfig::SAMPLE_PIXEL / 2);

        // Fitting stays ahead of ffmpeg with the same x264 settings (the lighter look-ahead and
        // single reference that keep a batch's memory down cost ffmpeg as much as us); sampling
        // takes at most half of ffmpeg's time. The small batches' line is a ratio of two of our
        // own times, each the best of at least SHORT_TASK_ROUNDS.
        constexpr double fittingGoal = 0.9;
        QList<Measure> measures {
            { QStringLiteral("fit videos"), fittingGoal, fittingWays },
            { QStringLiteral("fit photos"), fittingGoal, fittingWays, SHORT_TASK_ROUNDS },
            { QStringLiteral("sample videos"), 0.5, { ourSampling }, SHORT_TASK_ROUNDS },
            { QStringLiteral("sample photos"), 0.5, { ourSampling }, SHORT_TASK_ROUNDS },
            { QStringLiteral("fit 8 videos"), 0.0, {}, SHORT_TASK_ROUNDS },
            { QStringLiteral("fit 4 videos"), 0.0, {}, SHORT_TASK_ROUNDS },
        };
        const QList<std::function<QList<QStringList>(int threads)>> ffmpegCommands {
            [&](int threads) {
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
            [&](int threads) {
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
            [&](int threads) {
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
            [&](int threads) {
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
            [&] { check(wait(fit.batchFit("bench", "PROJ_BENCH", itemsOf(m_clips)))); },
            [&] { check(wait(fit.batchFit("bench", "PROJ_BENCH", itemsOf(m_photos)))); },
            [&] { sampleAll(sample, m_clips); },
            [&] { sampleAll(sample, m_photos); },
            [&] { check(wait(fit.batchFit("bench", "PROJ_BENCH", itemsOf(m_clips.mid(0, 8))))); },
            [&] { check(wait(fit.batchFit("bench", "PROJ_BENCH", itemsOf(m_clips.mid(0, 4))))); },
        };
        int allRounds = rounds;
        for (const Measure& measure : std::as_const(measures))
            allRounds = std::max(allRounds, measure.rounds);
        for (int round = 0; round < allRounds; ++round) {
            for (qsizetype m = 0; m < measures.size(); ++m) {
                Measure& measure = measures[m];
                if (round >= std::max(rounds, measure.rounds))
                    continue;
                QList<double> theirs;
                for (const Way& way : measure.ways)
                    theirs << runFfmpeg(ffmpegCommands[m](way.threads), way.parallel);
                QElapsedTimer timer;
                resetPeak();
                StdoutCapture quiet; // our log lines
                const double cpuBefore = ProcessFigures::cpuSeconds();
                timer.start();
                ours[m]();
                const double mine = timer.nsecsElapsed() / 1e9;
                const double busy
                    = (ProcessFigures::cpuSeconds() - cpuBefore) / (mine * ProcessFigures::cores());
                quiet.finish();
                const double peak = ProcessFigures::peakMegabytes();
                say(QStringLiteral("  round %1 %2: ours %3 s (cores busy %4 %), %5peak %6 MB")
                        .arg(round + 1)
                        .arg(measure.task)
                        .arg(mine, 0, 'f', 3)
                        .arg(busy * 100, 0, 'f', 0)
                        .arg(ffmpegTimes(measure.ways, theirs))
                        .arg(peak, 0, 'f', 0));
                if (round == 0 || mine < measure.ours) {
                    measure.ours = mine;
                    measure.busy = busy;
                }
                measure.oursRounds << mine;
                for (qsizetype w = 0; w < theirs.size(); ++w) {
                    if (round == 0) {
                        measure.ffmpeg << theirs[w];
                        measure.ffmpegRounds << QList<double> {};
                    } else {
                        measure.ffmpeg[w] = std::min(measure.ffmpeg[w], theirs[w]);
                    }
                    measure.ffmpegRounds[w] << theirs[w];
                }
                measure.peak = std::max(measure.peak, peak);
            }
        }
        // The mixed batch: every kind of media work at once, within the one memory budget.
        const QList<MediaItem> mixed = itemsOf(m_bigPhotos + m_clips.mid(0, MIXED_CLIPS));
        for (int round = 0; round < MIXED_ROUNDS; ++round) {
            resetPeak();
            StdoutCapture quiet;
            QElapsedTimer timer;
            timer.start();
            check(wait(fit.batchFit("bench", "PROJ_BENCH", mixed)));
            const double seconds = timer.nsecsElapsed() / 1e9;
            quiet.finish();
            const double peak = ProcessFigures::peakMegabytes();
            say(QStringLiteral("  mixed batch round %1: %2 s, peak %3 MB")
                    .arg(round + 1)
                    .arg(seconds, 0, 'f', 3)
                    .arg(peak, 0, 'f', 0));
            m_mixedPeak = std::max(m_mixedPeak, peak);
        }
        fitEightK(fit);
        return measures;
    }

private:
    QString output(const QString& name) const { return QDir(m_ffmpegOut).filePath(name); }

    // The 8K clip fitted alone, each round after ffmpeg's fitting of it with one decoder thread
    // and the same settings otherwise: the canvas, x264's, and our encoder's threads when such a
    // clip runs alone (one).
    void fitEightK(Fit& fit)
    {
        const QList<QStringList> theirs { QStringList { "-v", "error", "-y", "-filter_threads", "1",
                                              "-threads", "1", "-t", "1.5", "-i", m_eightKClip, "-vf",
                                              canvasFilter(eightK) + ",fps=30,format=yuv420p" }
            + clipEncoder(CodecJob::alone(ProcessFigures::cores(), true).encoder)
            + QStringList { "-an", output(QStringLiteral("FIT_hevc8k.mov")) } };
        QList<double> ratios;
        for (int round = 0; round < EIGHT_K_ROUNDS; ++round) {
            const double ffmpeg = runFfmpeg(theirs, 1);
            resetPeak();
            StdoutCapture quiet;
            QElapsedTimer timer;
            timer.start();
            check(wait(fit.batchFit("bench", "PROJ_BENCH", itemsOf({ m_eightKClip }))));
            const double ours = timer.nsecsElapsed() / 1e9;
            quiet.finish();
            const double peak = ProcessFigures::peakMegabytes();
            say(QStringLiteral("  8K clip round %1: ours %2 s, ffmpeg %3 s (one decoder thread), peak %4 MB")
                    .arg(round + 1)
                    .arg(ours, 0, 'f', 3)
                    .arg(ffmpeg, 0, 'f', 3)
                    .arg(peak, 0, 'f', 0));
            m_eightK.peak = std::max(m_eightK.peak, peak);
            m_eightK.ours = round == 0 ? ours : std::min(m_eightK.ours, ours);
            m_eightK.ffmpeg = round == 0 ? ffmpeg : std::min(m_eightK.ffmpeg, ffmpeg);
            ratios << ours / ffmpeg;
        }
        m_eightK.ratio = ProcessFigures::median(ratios);
    }

    static QString ffmpegTimes(const QList<Way>& ways, const QList<double>& seconds)
    {
        QString text;
        for (qsizetype w = 0; w < ways.size(); ++w)
            text += QStringLiteral("ffmpeg %1 s (%2), ").arg(seconds[w], 0, 'f', 3).arg(ways[w].text());
        return text;
    }

    static void sampleAll(Sample& sample, const QStringList& paths)
    {
        QList<ClipItem> clips;
        for (const MediaItem& item : itemsOf(paths))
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
    QStringList m_bigPhotos;
    QString m_eightKClip;
    double m_mixedPeak = 0.0;
    Alone m_eightK;
};

// Our fitting of 16 clips of 1080p 10-bit HEVC tagged HLG (turned into SDR on the way) against the
// same 16 streams tagged BT.709 SDR (fitted as they are): what the conversion costs. Each round fits
// both batches, which goes first taking turns; the ratio is the median of the rounds'. The two
// streams are one, written twice with other tags, so that decoding costs the same.
struct HdrFitting {
    double ratio = 0.0;
    double hlgBest = 0.0;
    double sdrBest = 0.0;
    double hlgPeak = 0.0;
    double sdrPeak = 0.0;
};
HdrFitting measureHdrFitting(const QString& root, int rounds)
{
    const QString inputs = QDir(root).filePath(QStringLiteral("inputs"));
    QStringList hlg;
    QStringList sdr;
    for (int i = 0; i < inputCount; ++i) {
        hlg << QDir(inputs).filePath(QStringLiteral("hlg%1.mp4").arg(i, 2, 10, QLatin1Char('0')));
        sdr << QDir(inputs).filePath(QStringLiteral("sdr%1.mp4").arg(i, 2, 10, QLatin1Char('0')));
    }
    if (!QFile::exists(hlg.last()) || !QFile::exists(sdr.last())) {
        say(QStringLiteral("making the HEVC clips in %1 (once)").arg(inputs));
        for (const QString& path : hlg + sdr)
            QFile::remove(path);
        if (!MediaFixtures::makeCameraHevc(hlg.first(), sdr.first(), clipSize, 4.0))
            throw std::runtime_error("could not make the HEVC clips");
        for (int i = 1; i < inputCount; ++i) {
            QFile::copy(hlg.first(), hlg[i]);
            QFile::copy(sdr.first(), sdr[i]);
        }
    }
    const QString documents = QDir(root).filePath(QStringLiteral("documents"));
    Logger logger(Logger::LogType::biz, documents);
    MediaPool media;
    Fit fit(media, documents, logger);
    const QList<MediaItem> hlgItems = itemsOf(hlg);
    const QList<MediaItem> sdrItems = itemsOf(sdr);
    HdrFitting figures;
    const PairedRounds paired = timePaired(
        rounds, [&] { return fitTimed(fit, sdrItems, &figures.sdrPeak); },
        [&] { return fitTimed(fit, hlgItems, &figures.hlgPeak); },
        [](int round, double plain, double mapped) {
            say(QStringLiteral("  round %1 HEVC 10-bit: SDR BT.709 %2 s, HLG %3 s")
                    .arg(round + 1)
                    .arg(plain, 0, 'f', 3)
                    .arg(mapped, 0, 'f', 3));
        });
    figures.sdrBest = paired.firstBest;
    figures.hlgBest = paired.secondBest;
    figures.ratio = paired.ratio;
    return figures;
}

// The sampling of one 10-minute 1080p H.264 recording written live (Matroska with neither a
// duration nor cues, as a live recorder or a crash leaves it: its length is read from its last
// cluster, and its seek reads clusters on from the start) against the same stream remuxed with
// both. Sampling is the app's media work for one video: the decoder's memory read from the file,
// then the sample's step (length, position, grab, scale, JPEG). Each round samples both, which
// goes first taking turns; the ratio is the median of the rounds'.
struct LiveSampling {
    double ratio = 0.0;
    double liveBest = 0.0;
    double indexedBest = 0.0;
    int rounds = 0;
};
LiveSampling measureLiveSampling(const QString& root, int rounds)
{
    constexpr double LIVE_SECONDS = 600.0;
    const QString inputs = QDir(root).filePath(QStringLiteral("inputs"));
    const QString live = QDir(inputs).filePath(QStringLiteral("live-recording.mkv"));
    const QString indexed = QDir(inputs).filePath(QStringLiteral("indexed-recording.mkv"));
    if (!QFile::exists(live) || !QFile::exists(indexed)) {
        say(QStringLiteral("making the 10-minute recordings in %1 (once)").arg(inputs));
        QFile::remove(indexed);
        const QString pending = live + QStringLiteral(".part");
        const QString pendingIndexed = indexed + QStringLiteral(".part");
        runFfmpeg({ { "-v", "error", "-y", "-f", "lavfi", "-i",
                      QStringLiteral("testsrc2=size=%1x%2:rate=30:duration=%3")
                          .arg(clipSize.width())
                          .arg(clipSize.height())
                          .arg(LIVE_SECONDS),
                      "-c:v", "libx264", "-preset", "superfast", "-g", "300", "-pix_fmt", "yuv420p", "-live",
                      "1", "-f", "matroska", pending } },
            1);
        runFfmpeg(
            { { "-v", "error", "-y", "-i", pending, "-c", "copy", "-f", "matroska", pendingIndexed } }, 1);
        if (!QFile::rename(pending, live) || !QFile::rename(pendingIndexed, indexed))
            throw std::runtime_error("could not make the recordings");
    }
    const QString folder = QDir(root).filePath(QStringLiteral("documents/live-samples"));
    QDir().mkpath(folder);
    const auto sample = [&](const QString& path) {
        QElapsedTimer timer;
        timer.start();
        const MemoryCost::Video video = MemoryCost::videoAt(path);
        VideoFrames frames(path, folder, QFileInfo(path).fileName(), MediaPool::threadsPerJob(1));
        const VideoFrames::Step step = frames.next();
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (!step.frame || video.size.isEmpty())
            throw std::runtime_error("a recording was not sampled");
        return seconds;
    };
    // Once each before timing: both files in the page cache.
    sample(live);
    sample(indexed);
    LiveSampling figures;
    figures.rounds = std::max(rounds, SHORT_TASK_ROUNDS);
    const PairedRounds paired = timePaired(
        figures.rounds, [&] { return sample(indexed); }, [&] { return sample(live); },
        [](int round, double withIndex, double withoutIndex) {
            say(QStringLiteral(
                "  round %1 10-minute recording: with duration and cues %2 s, written live %3 s")
                    .arg(round + 1)
                    .arg(withIndex, 0, 'f', 3)
                    .arg(withoutIndex, 0, 'f', 3));
        });
    figures.indexedBest = paired.firstBest;
    figures.liveBest = paired.secondBest;
    figures.ratio = paired.ratio;
    return figures;
}

// The length of recordings whose end a search reads (Matroska and WebM written live): ours,
// reckoned from the file's end, against FFmpeg's demuxer reading the same file through, and the
// memory the measurement holds at its peak. A 12 s screen recording (WebM) followed by 1 MiB of a
// chain of Voids that each hold a cluster, with and without a block of a track the file does not
// list; a 64 MiB live Matroska whose subtitle track has one event at its end, so that the search
// goes through the whole of its reach, its video in camera-like frames or in blocks of one byte.
// Each round times both ways on the open file, which goes first taking turns; the ratio is the
// median of the rounds'.
struct TailLength {
    QString name;
    double ratio = 0.0;
    double oursBest = 0.0;
    double ffmpegBest = 0.0;
    double peakMB = 0.0;
    double slackSeconds = 0.0; // the time allowed beyond the ratio
    double goal = 0.0;
};

QList<TailLength> measureTailLengths(const QString& root, int rounds)
{
    // FFmpeg's H.264 decoder, reading the stream information of a track of one-byte frames, says
    // each is no picture, hundreds of thousands of times a round: only fatal errors are printed.
    AvLog::limitToErrors();
    const int logLevel = av_log_get_level();
    av_log_set_level(AV_LOG_FATAL);
    const auto restoreLog = qScopeGuard([logLevel] { av_log_set_level(logLevel); });
    const QString inputs = QDir(root).filePath(QStringLiteral("inputs"));
    const QString screen = QDir(inputs).filePath(QStringLiteral("screen-recording.webm"));
    const QString camera = QDir(inputs).filePath(QStringLiteral("live-with-subtitles.mkv"));
    const QString tiny = QDir(inputs).filePath(QStringLiteral("live-one-byte-blocks.mkv"));
    const QStringList chains { QDir(inputs).filePath(QStringLiteral("screen-recording-voids-blocks.webm")),
        QDir(inputs).filePath(QStringLiteral("screen-recording-voids.webm")) };
    QDir().mkpath(inputs);
    const auto write = [](const QString& path, const QByteArray& bytes) {
        const QString pending = path + QStringLiteral(".part");
        if (!MediaFixtures::writeFile(pending, bytes) || !QFile::rename(pending, path))
            throw std::runtime_error("could not write " + path.toStdString());
    };
    if (!QFile::exists(screen)) {
        say(QStringLiteral("making the screen recording in %1 (once)").arg(inputs));
        const QString pending = screen + QStringLiteral(".part");
        runFfmpeg({ { "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=12",
                      "-c:v", "libvpx", "-b:v", "2M", "-deadline", "realtime", "-cpu-used", "8", "-live", "1",
                      "-f", "webm", pending } },
            1);
        if (!QFile::rename(pending, screen))
            throw std::runtime_error("could not make the screen recording");
    }
    for (const QString& chain : chains) {
        if (QFile::exists(chain))
            continue;
        QFile file(screen);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("could not read the screen recording");
        write(chain, file.readAll() + MatroskaShapes::voidChain(1 << 20, chain.contains("blocks")));
    }
    if (!QFile::exists(camera)) {
        say(QStringLiteral("making the 64 MiB recording with subtitles in %1 (once)").arg(inputs));
        const QString subtitles = QDir(inputs).filePath(QStringLiteral("the-end.srt"));
        if (!MediaFixtures::writeFile(subtitles, "1\n00:01:19,800 --> 00:01:20,000\nthe end\n"))
            throw std::runtime_error("could not write the subtitles");
        const QString pending = camera + QStringLiteral(".part");
        runFfmpeg({ { "-v", "error", "-y", "-f", "lavfi", "-i",
                      QStringLiteral("testsrc2=size=%1x%2:rate=30:duration=80")
                          .arg(clipSize.width())
                          .arg(clipSize.height()),
                      "-i", subtitles, "-map", "0:v", "-map", "1:s", "-c:v", "libx264", "-preset",
                      "superfast", "-b:v", "8M", "-maxrate", "8M", "-bufsize", "4M", "-pix_fmt", "yuv420p",
                      "-c:s", "srt", "-live", "1", "-f", "matroska", pending } },
            1);
        if (!QFile::rename(pending, camera))
            throw std::runtime_error("could not make the recording with subtitles");
    }
    if (!QFile::exists(tiny))
        write(tiny, MatroskaShapes::liveRecording(64LL << 20));

    // FFmpeg's demuxer reading the file through, its information read first as ours is.
    const auto readThrough = [](const QString& path) {
        AVFormatContext* context = nullptr;
        if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
            throw std::runtime_error("ffmpeg cannot open " + path.toStdString());
        avformat_find_stream_info(context, nullptr);
        AVPacket* packet = av_packet_alloc();
        QElapsedTimer timer;
        timer.start();
        int64_t packets = 0;
        while (av_read_frame(context, packet) >= 0) {
            ++packets;
            av_packet_unref(packet);
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        av_packet_free(&packet);
        avformat_close_input(&context);
        if (packets == 0)
            throw std::runtime_error("ffmpeg read no packet of " + path.toStdString());
        return seconds;
    };
    // The memory is watched in a run of its own: the watch's looks at the allocator, on a heap
    // that opening the file left in many pieces, would slow the timed runs.
    const auto ours = [](const QString& path, double* peakMB = nullptr) {
        InputFile input(path, InputFile::Probe::quick);
        std::optional<HeapPeak> held;
        if (peakMB)
            held.emplace();
        QElapsedTimer timer;
        timer.start();
        const double length = input.durationSeconds();
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (peakMB)
            *peakMB = held->stop() / 1048576.0;
        if (!(length > 0))
            throw std::runtime_error("no length for " + path.toStdString());
        return seconds;
    };

    struct Case {
        QString name;
        QString path;
        double goal;
        double slack;
    };
    const QList<Case> cases {
        { QStringLiteral("a 12 s screen recording and 1 MiB of Voids holding clusters with blocks"),
            chains[0], 1.0, 0.020 },
        { QStringLiteral("a 12 s screen recording and 1 MiB of Voids holding clusters"), chains[1], 1.0,
            0.020 },
        { QStringLiteral("a 1080p recording of 64 MiB, one subtitle at its end"), camera, 0.5, 0.0 },
        { QStringLiteral("a 64 MiB recording of one-byte blocks, one subtitle at its end"), tiny, 0.5, 0.0 },
    };
    QList<TailLength> results;
    for (const Case& tail : cases) {
        // Once each before timing: the file in the page cache.
        readThrough(tail.path);
        double peak = 0.0;
        ours(tail.path, &peak);
        // Ours against FFmpeg's time and the slack allowed beside it.
        const PairedRounds paired = timePaired(
            std::max(rounds, SHORT_TASK_ROUNDS), [&] { return readThrough(tail.path) + tail.slack; },
            [&] { return ours(tail.path); },
            [&](int round, double ffmpegAndSlack, double oursSeconds) {
                say(QStringLiteral("  round %1 length of %2: ffmpeg %3 s, ours %4 s")
                        .arg(round + 1)
                        .arg(tail.name)
                        .arg(ffmpegAndSlack - tail.slack, 0, 'f', 4)
                        .arg(oursSeconds, 0, 'f', 4));
            });
        results.append({ tail.name, paired.ratio, paired.secondBest, paired.firstBest - tail.slack, peak,
            tail.slack, tail.goal });
    }
    return results;
}

// A batch that mixes a few clips with many photos against the clips alone plus the photos alone:
// 4 camera clips (1080p, 20 s) and 16 camera photos (4000 × 3000), in turns as a user's mixed
// choice gives them (BenchFolder::cameraInputs). Together they should take hardly longer than the
// two batches one after the other (at most 1.1 ×): the clips' codec jobs keep the threads they
// start with to their end, so a job that started with one encoder thread while the photos held
// or waited for the memory runs on with it, cores idle, once the photos are done. Each round fits
// all three, which goes first taking turns; the ratio is the median of the rounds'.
struct MixedFitting {
    int clips = 0;
    int photos = 0;
    double ratio = 0.0;
    double mixedBest = 0.0;
    double clipsBest = 0.0;
    double photosBest = 0.0;
    double mixedPeak = 0.0;
};
MixedFitting measureMixedFitting(const QString& root, int rounds)
{
    constexpr int MIXED_FIT_CLIPS = 4;
    constexpr int MIXED_FIT_PHOTOS = 16;
    MixedFitting figures { MIXED_FIT_CLIPS, MIXED_FIT_PHOTOS };
    const QStringList inputs = BenchFolder::cameraInputs(QDir(root).filePath(QStringLiteral("inputs")),
        MIXED_FIT_CLIPS, MIXED_FIT_PHOTOS, clipSize, clipSeconds, photoSize);
    QList<MediaItem> mixed;
    QList<MediaItem> clips;
    QList<MediaItem> photos;
    for (const QString& path : inputs) {
        const MediaItem item = MediaItem::fromUrl(QUrl::fromLocalFile(path));
        mixed << item;
        (item.type == MediaType::video ? clips : photos) << item;
    }
    const QString documents = QDir(root).filePath(QStringLiteral("documents"));
    Logger logger(Logger::LogType::biz, documents);
    MediaPool media;
    Fit fit(media, documents, logger);
    QList<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        double together = 0.0;
        double clipsAlone = 0.0;
        double photosAlone = 0.0;
        // Which goes first takes turns, so that a burst of other work does not fall on one alone.
        for (int task = 0; task < 3; ++task) {
            switch ((task + round) % 3) {
            case 0:
                together = fitTimed(fit, mixed, &figures.mixedPeak);
                break;
            case 1:
                clipsAlone = fitTimed(fit, clips, nullptr);
                break;
            default:
                photosAlone = fitTimed(fit, photos, nullptr);
                break;
            }
        }
        say(QStringLiteral(
            "  round %1 %2 clips and %3 photos: in one batch %4 s; clips alone %5 s, photos alone %6 s")
                .arg(round + 1)
                .arg(MIXED_FIT_CLIPS)
                .arg(MIXED_FIT_PHOTOS)
                .arg(together, 0, 'f', 3)
                .arg(clipsAlone, 0, 'f', 3)
                .arg(photosAlone, 0, 'f', 3));
        figures.mixedBest = round == 0 ? together : std::min(figures.mixedBest, together);
        figures.clipsBest = round == 0 ? clipsAlone : std::min(figures.clipsBest, clipsAlone);
        figures.photosBest = round == 0 ? photosAlone : std::min(figures.photosBest, photosAlone);
        ratios << together / (clipsAlone + photosAlone);
    }
    figures.ratio = ProcessFigures::median(ratios);
    return figures;
}

// Adding a 2 GB raw H.264 stream (1080p at 40 Mbit/s, as a camera's stream dumped to a file:
// nothing but its pictures tells its length) against ffmpeg reading it through once with the same
// demuxer and parser (`ffmpeg -f h264 -i X -c copy -f null -`). Ours is the app's sampling of it
// (Sample::batchSample against the stand-in: the file opened, its length read through once on the
// media pool, then the sample's frame decoded from the stream's start, scaled, written, uploaded
// and described), each round with a media pool of its own, so that no length measured in an
// earlier round is kept. The stream is one encoded group of pictures written again and again, made
// once. Each round runs both, which goes first taking turns; the ratio is the median of the
// rounds'.
struct RawSampling {
    double ratio = 0.0;
    double oursBest = 0.0;
    double ffmpegBest = 0.0;
    double gigabytes = 0.0;
    double seconds = 0.0; // the length measured
    int rounds = 0;
};
RawSampling measureRawSampling(const QString& root, int rounds)
{
    constexpr qint64 RAW_BYTES = 2'000'000'000;
    constexpr double GROUP_SECONDS = 2.0;
    const QString inputs = QDir(root).filePath(QStringLiteral("inputs"));
    const QString stream = QDir(inputs).filePath(QStringLiteral("raw-2gb.h264"));
    if (!QFile::exists(stream)) {
        say(QStringLiteral("making the 2 GB raw H.264 stream in %1 (once)").arg(inputs));
        QDir().mkpath(inputs);
        const QString group = QDir(inputs).filePath(QStringLiteral("raw-group.h264"));
        const QString pending = stream + QStringLiteral(".part");
        runFfmpeg({ { "-v", "error", "-y", "-f", "lavfi", "-i",
                      QStringLiteral("testsrc2=size=%1x%2:rate=30:duration=%3")
                          .arg(clipSize.width())
                          .arg(clipSize.height())
                          .arg(GROUP_SECONDS),
                      "-c:v", "libx264", "-preset", "superfast", "-g", "60", "-b:v", "40M", "-maxrate", "40M",
                      "-bufsize", "80M", "-pix_fmt", "yuv420p", "-f", "h264", group } },
            1);
        if (!MediaFixtures::repeatFile(group, pending, RAW_BYTES) || !QFile::rename(pending, stream))
            throw std::runtime_error("could not make the raw stream");
        QFile::remove(group);
    }

    StdoutCapture setupLines; // the sign-in's log lines
    SignedIn user(root, QStringLiteral("raw-settings.ini"));
    setupLines.finish();

    RawSampling figures;
    const auto sample = [&] {
        MediaPool media;
        Sample sampler(media, user.oss, user.narvo, user.documents, user.logger);
        const QList<ClipItem> clips { ClipItem(MediaItem::fromUrl(QUrl::fromLocalFile(stream))) };
        StdoutCapture quiet; // our log lines
        QElapsedTimer timer;
        timer.start();
        const QList<ClipItem> sampled = wait(sampler.batchSample("bench", "PROJ_RAW", clips));
        const double seconds = timer.nsecsElapsed() / 1e9;
        quiet.finish();
        if (sampled.size() != 1 || sampled.first().smplItems.size() != 1
            || sampled.first().smplItems.first().subline.isEmpty())
            throw std::runtime_error("the raw stream was not sampled");
        const MeasuredLengths& kept = media.lengths().kept();
        if (kept.size() != 1)
            throw std::runtime_error("the raw stream's length was not measured once");
        figures.seconds = kept.find(*MeasuredLengths::keyOf(stream, AVMEDIA_TYPE_VIDEO))->seconds;
        return seconds;
    };
    const QList<QStringList> readThrough { { "-v", "error", "-f", "h264", "-i", stream, "-c", "copy", "-f",
        "null", "-" } };
    const auto ffmpeg = [&] { return runFfmpeg(readThrough, 1); };
    // Once each before timing: the stream in the page cache, the stand-in's connections open.
    ffmpeg();
    sample();
    figures.rounds = rounds;
    figures.gigabytes = QFileInfo(stream).size() / 1e9;
    const PairedRounds paired = timePaired(rounds, ffmpeg, sample, [](int round, double theirs, double ours) {
        say(QStringLiteral("  round %1 2 GB raw H.264: ffmpeg reading it through %2 s, our sampling %3 s")
                .arg(round + 1)
                .arg(theirs, 0, 'f', 3)
                .arg(ours, 0, 'f', 3));
    });
    figures.ffmpegBest = paired.firstBest;
    figures.oursBest = paired.secondBest;
    figures.ratio = paired.ratio;
    return figures;
}
} // namespace

int main(int argc, char** argv)
{
    // The app's own process settings, made first thing as its entry makes them.
    ProcessSettings::applyForMediaWork();
    const std::optional<QString> folder = BenchFolder::enter(QStringLiteral("bench-media"));
    if (!folder)
        return 2;
    const QString root = *folder;
    QCoreApplication app(argc, argv);

    try {
        Bench bench(root);
        bench.makeInputs();
        const int rounds = BenchFolder::rounds(5);
        const QString loadBefore = ProcessFigures::loadAverage();
        const QList<Measure> measures = bench.run(rounds);

        say(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                .arg(QStringLiteral("task"), -15)
                .arg(QStringLiteral("ours s"), 8)
                .arg(QStringLiteral("busy %"), 7)
                .arg(QStringLiteral("ffmpeg s"), 9)
                .arg(QStringLiteral("ratio"), 6)
                .arg(QStringLiteral("1/core s"), 9)
                .arg(QStringLiteral("ratio"), 6)
                .arg(QStringLiteral("peak MB"), 8));
        const auto figure = [](const Measure& measure, qsizetype way, bool ratio) {
            if (way >= measure.ffmpeg.size())
                return QStringLiteral("-");
            return QString::number(ratio ? measure.ratio(way) : measure.ffmpeg[way], 'f', ratio ? 2 : 3);
        };
        for (const Measure& measure : measures) {
            say(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                    .arg(measure.task, -15)
                    .arg(measure.ours, 8, 'f', 3)
                    .arg(measure.busy * 100, 7, 'f', 0)
                    .arg(figure(measure, 0, false), 9)
                    .arg(figure(measure, 0, true), 6)
                    .arg(figure(measure, 1, false), 9)
                    .arg(figure(measure, 1, true), 6)
                    .arg(measure.peak, 8, 'f', 0));
        }
        say(QStringLiteral("load average before %1, after %2")
                .arg(loadBefore, ProcessFigures::loadAverage()));

        using ProcessFigures::verdict;
        for (const Measure& measure : measures) {
            for (qsizetype way = 0; way < measure.ffmpeg.size(); ++way)
                say(QStringLiteral("%1: ours %2 × ffmpeg's time, ffmpeg %3 (goal ≤ %4 ×): %5")
                        .arg(measure.task)
                        .arg(measure.ratio(way), 0, 'f', 2)
                        .arg(measure.ways[way].text())
                        .arg(measure.goal, 0, 'f', 2)
                        .arg(verdict(measure.ratio(way) <= measure.goal)));
        }
        constexpr double peakGoal = 1000.0;
        const Measure& videos = measures[0];
        const Measure& photos = measures[1];
        say(QStringLiteral(
            "peak memory of a %1-file fitting batch: videos %2 MB, photos %3 MB (goal ≤ %4 MB): %5")
                .arg(inputCount)
                .arg(videos.peak, 0, 'f', 0)
                .arg(photos.peak, 0, 'f', 0)
                .arg(peakGoal, 0, 'f', 0)
                .arg(verdict(std::max(videos.peak, photos.peak) <= peakGoal)));
        say(QStringLiteral(
            "peak memory of a mixed batch (%1 progressive photos %2×%3, %4 clips %5×%6) fitted at "
            "once, largest of %7 rounds: %8 MB (goal ≤ %9 MB): %10")
                .arg(BIG_PHOTOS)
                .arg(bigPhotoSize.width())
                .arg(bigPhotoSize.height())
                .arg(MIXED_CLIPS)
                .arg(clipSize.width())
                .arg(clipSize.height())
                .arg(MIXED_ROUNDS)
                .arg(bench.mixedPeak(), 0, 'f', 0)
                .arg(peakGoal, 0, 'f', 0)
                .arg(verdict(bench.mixedPeak() <= peakGoal)));
        constexpr double busyGoal = 0.85;
        say(QStringLiteral("cores busy while %1 videos are fitted: %2 % of %3 cores (goal ≥ %4 %): %5")
                .arg(inputCount)
                .arg(videos.busy * 100, 0, 'f', 0)
                .arg(ProcessFigures::cores())
                .arg(busyGoal * 100, 0, 'f', 0)
                .arg(verdict(videos.busy >= busyGoal)));
        // The median of the rounds' ratios, each round fitting 8 clips and then 4.
        constexpr double smallBatchGoal = 0.6;
        QList<double> smallBatches;
        for (qsizetype round = 0; round < measures[5].oursRounds.size(); ++round)
            smallBatches << measures[5].oursRounds[round] / measures[4].oursRounds[round];
        const double smallBatch = ProcessFigures::median(smallBatches);
        say(QStringLiteral("fitting 4 videos takes %1 % of the time of 8 (median of %2 rounds; best times %3 "
                           "s, %4 s; goal ≤ %5 %): %6")
                .arg(smallBatch * 100, 0, 'f', 0)
                .arg(std::max(rounds, SHORT_TASK_ROUNDS))
                .arg(measures[5].ours, 0, 'f', 2)
                .arg(measures[4].ours, 0, 'f', 2)
                .arg(smallBatchGoal * 100, 0, 'f', 0)
                .arg(verdict(smallBatch <= smallBatchGoal)));

        const QString loadBeforeMixed = ProcessFigures::loadAverage();
        const MixedFitting mixed = measureMixedFitting(root, rounds);
        constexpr double mixedGoal = 1.1;
        say(QStringLiteral(
            "fitting %1 clips and %2 photos in one batch takes %3 × the time of the clips alone plus the "
            "photos alone (median of %4 rounds; best times %5 s, %6 s + %7 s; peak %8 MB; load before %9, "
            "after %10; goal ≤ %11 ×): %12")
                .arg(mixed.clips)
                .arg(mixed.photos)
                .arg(mixed.ratio, 0, 'f', 2)
                .arg(rounds)
                .arg(mixed.mixedBest, 0, 'f', 2)
                .arg(mixed.clipsBest, 0, 'f', 2)
                .arg(mixed.photosBest, 0, 'f', 2)
                .arg(mixed.mixedPeak, 0, 'f', 0)
                .arg(loadBeforeMixed, ProcessFigures::loadAverage())
                .arg(mixedGoal, 0, 'f', 2)
                .arg(ProcessFigures::verdict(mixed.ratio <= mixedGoal)));

        const QString loadBeforeHdr = ProcessFigures::loadAverage();
        const HdrFitting hdr = measureHdrFitting(root, rounds);
        constexpr double hdrGoal = 1.25;
        say(QStringLiteral(
            "fitting %1 HLG 10-bit HEVC clips %2×%3 takes %4 × the time of the same clips tagged SDR "
            "BT.709 (median of %5 rounds; best times %6 s, %7 s; peaks %8 MB, %9 MB; load before %10, "
            "after %11; goal ≤ %12 ×): %13")
                .arg(inputCount)
                .arg(clipSize.width())
                .arg(clipSize.height())
                .arg(hdr.ratio, 0, 'f', 2)
                .arg(rounds)
                .arg(hdr.hlgBest, 0, 'f', 2)
                .arg(hdr.sdrBest, 0, 'f', 2)
                .arg(hdr.hlgPeak, 0, 'f', 0)
                .arg(hdr.sdrPeak, 0, 'f', 0)
                .arg(loadBeforeHdr, ProcessFigures::loadAverage())
                .arg(hdrGoal, 0, 'f', 2)
                .arg(ProcessFigures::verdict(hdr.ratio <= hdrGoal)));

        const Bench::Alone& alone = bench.eightKClip();
        say(QStringLiteral(
            "peak memory of one %1 s 8K HEVC 10-bit clip fitted alone, largest of %2 rounds: %3 MB "
            "(goal ≤ %4 MB): %5")
                .arg(EIGHT_K_SECONDS)
                .arg(EIGHT_K_ROUNDS)
                .arg(alone.peak, 0, 'f', 0)
                .arg(peakGoal, 0, 'f', 0)
                .arg(verdict(alone.peak <= peakGoal)));
        constexpr double aloneGoal = 1.0;
        say(QStringLiteral(
            "fit the 8K clip alone: ours %1 × ffmpeg's time with one decoder thread (median of %2 "
            "rounds; best times %3 s, %4 s; goal ≤ %5 ×): %6")
                .arg(alone.ratio, 0, 'f', 2)
                .arg(EIGHT_K_ROUNDS)
                .arg(alone.ours, 0, 'f', 2)
                .arg(alone.ffmpeg, 0, 'f', 2)
                .arg(aloneGoal, 0, 'f', 2)
                .arg(verdict(alone.ratio <= aloneGoal)));

        const QString loadBeforeLive = ProcessFigures::loadAverage();
        const LiveSampling live = measureLiveSampling(root, rounds);
        constexpr double liveGoal = 1.5;
        say(QStringLiteral(
            "sample a 10-minute %1×%2 H.264 recording written live (no duration, no cues): %3 × the "
            "time of the same stream with both (median of %4 rounds; best times %5 s, %6 s; load "
            "before %7, after %8; goal ≤ %9 ×): %10")
                .arg(clipSize.width())
                .arg(clipSize.height())
                .arg(live.ratio, 0, 'f', 2)
                .arg(live.rounds)
                .arg(live.liveBest, 0, 'f', 3)
                .arg(live.indexedBest, 0, 'f', 3)
                .arg(loadBeforeLive, ProcessFigures::loadAverage())
                .arg(liveGoal, 0, 'f', 2)
                .arg(verdict(live.ratio <= liveGoal)));

        const QString loadBeforeRaw = ProcessFigures::loadAverage();
        const RawSampling raw = measureRawSampling(root, rounds);
        constexpr double rawGoal = 1.3;
        say(QStringLiteral(
            "Adding a 2 GB raw H.264 stream reads it through once for its length: sampling it takes %1 × the "
            "time of FFmpeg reading it through once (%2 GB, %3 s measured; median of %4 rounds; best times "
            "%5 s, %6 s; load before %7, after %8; goal ≤ %9 ×): %10")
                .arg(raw.ratio, 0, 'f', 2)
                .arg(raw.gigabytes, 0, 'f', 2)
                .arg(raw.seconds, 0, 'f', 1)
                .arg(raw.rounds)
                .arg(raw.oursBest, 0, 'f', 3)
                .arg(raw.ffmpegBest, 0, 'f', 3)
                .arg(loadBeforeRaw, ProcessFigures::loadAverage())
                .arg(rawGoal, 0, 'f', 2)
                .arg(verdict(raw.ratio <= rawGoal)));

        for (const TailLength& tail : measureTailLengths(root, rounds)) {
            constexpr double heldGoalMB = 32.0;
            say(QStringLiteral("length of %1: ours %2 × the time of FFmpeg's reading it through%3 (median "
                               "of the rounds; best times %4 s, %5 s; goal ≤ %6 ×): %7")
                    .arg(tail.name)
                    .arg(tail.ratio, 0, 'f', 2)
                    .arg(tail.slackSeconds > 0 ? QStringLiteral(" and %1 ms").arg(tail.slackSeconds * 1000)
                                               : QString())
                    .arg(tail.oursBest, 0, 'f', 4)
                    .arg(tail.ffmpegBest, 0, 'f', 4)
                    .arg(tail.goal, 0, 'f', 2)
                    .arg(verdict(tail.ratio <= tail.goal)));
            say(QStringLiteral("memory held while the length of %1 is read: %2 MB (goal ≤ %3 MB): %4")
                    .arg(tail.name)
                    .arg(tail.peakMB, 0, 'f', 1)
                    .arg(heldGoalMB, 0, 'f', 0)
                    .arg(verdict(tail.peakMB <= heldGoalMB)));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "MediaBench failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
