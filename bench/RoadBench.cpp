// The whole road of a 16-file rough cut (8 camera clips of 20 s at 1080p, 8 photos of
// 4000 × 3000) in one process, as the app goes it once the files are added: sampling (frames
// stored and described by the stand-in server), planning against the stand-in, fitting and
// joining. Against it, road-ffmpeg.sh runs the ffmpeg program for the same media steps with the
// same parallelism. Also the stand-in's answer time to a small request.
// Prints the figures, then one line per goal, each ending in "met" or "MISSED": the ratio of our
// time to the script's, the peak memory, the memory at rest 10 s after the road against the
// memory before the first addition, and the stand-in's answer time. Inputs are made once under
// $ZELOX_BUILD_DIR/bench-road and reused.
#include "client/MemorySecretStore.h"
#include "client/NetworkClient.h"
#include "client/SessionManager.h"
#include "client/narvo/NarvoClient.h"
#include "client/zelo/OssClient.h"
#include "client/zelo/ProjectClient.h"
#include "library/Logger.h"
#include "library/ProcessSettings.h"
#include "media/budget/CodecJob.h"
#include "media/budget/MediaPool.h"
#include "media/fit/FitGeometry.h"
#include "media/write/ClipFormat.h"
#include "service/edit/ClipItem.h"
#include "service/edit/MediaItem.h"
#include "service/edit/Rehearsal.h"
#include "service/edit/fit/Fit.h"
#include "service/edit/sample/Sample.h"
#include "service/edit/sample/SampleConfig.h"
#include "support/BenchFolder.h"
#include "support/CameraClipMemory.h"
#include "support/ProcessFigures.h"
#include "support/StandinServer.h"
#include "support/StdoutCapture.h"
#include "support/TaskRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace {
constexpr int CLIPS = 8;
constexpr int PHOTOS = 8;
const QSize clipSize(1920, 1080);
constexpr double clipSeconds = 20.0;
const QSize photoSize(4000, 3000);
// Bounds each of our sampling and rehearsal tasks and the script's whole run at 600000 ms, ten
// minutes; running past it makes the run throw.
constexpr int TASK_TIMEOUT_MS = 600'000;

// Our best round may take at most 0.7 of the script's best: 14 s against 20 s is 0.70 and is met,
// while 14.2 s gives 0.71 and is missed.
constexpr double ratioGoal = 0.7;
constexpr double peakGoal = 1000.0; // MB
constexpr double restGoal = 250.0; // MB above the memory before the first addition
constexpr double answerGoal = 2.0; // ms
// restSeconds is how long the event loop runs after the last round before memory at rest is read;
// requests is how many answer times are kept.
constexpr int restSeconds = 10;
constexpr int requests = 50;

void say(const QString& text)
{
    // Each line is flushed at once, so round lines appear as rounds finish even when stdout goes
    // to a pipe or file.
    std::fputs(qPrintable(text + '\n'), stdout);
    std::fflush(stdout);
}

QString megabytes(double value)
{
    // Rounded to whole megabytes, so 812.6 prints as "813 MB".
    return QStringLiteral("%1 MB").arg(value, 0, 'f', 0);
}

// Sleeps in the event loop, as the app's main thread does between events.
void rest(int ms)
{
    // Unlike a blocking sleep, the loop keeps dispatching timers and network events until the
    // single-shot timer quits it.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Milliseconds of each of `count` small POSTs answered in turn on one kept-alive connection.
QList<double> answerTimes(const QString& baseUrl, int count)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(baseUrl + QStringLiteral("/api/v0/users/checkLogin")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QList<double> times;
    // Counting from 0 to `count` inclusive sends one request more than asked; with 50 requests
    // there are 51 posts, and the first is dropped below, leaving 50 times.
    for (int i = 0; i <= count; ++i) {
        QElapsedTimer timer;
        timer.start();
        // Every post goes through the same manager, so a later request can reuse the connection
        // the first one opened.
        QNetworkReply* reply = manager.post(request, QByteArray("{}"));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // The time from the post to the finished signal, converted from nanoseconds to
        // milliseconds.
        const double ms = timer.nsecsElapsed() / 1e6;
        // A failed reply ends the whole bench through main's catch, which exits with 1.
        if (reply->error() != QNetworkReply::NoError)
            throw std::runtime_error("the stand-in did not answer: " + reply->errorString().toStdString());
        reply->deleteLater();
        if (i > 0) // the first one opens the connection
            times << ms;
    }
    return times;
}

double median(QList<double> values)
{
    // The list is taken by value, so sorting leaves the caller's order alone; with an odd count
    // the middle value is returned, with an even count the mean of the two middles, e.g. {1, 2, 4,
    // 9} gives 3.
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// ffmpeg's filter that scales a picture of `upright` size to its place on the clip canvas, as our
// fitting does.
QString canvasFilter(QSize upright)
{
    // The placement comes from FitGeometry::fitRect, so the filter scales to that rectangle and
    // then pads to the full ClipFormat canvas with black at the rectangle's offset, giving the
    // script the same geometry as our fitting.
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

QString size(QSize value)
{
    // The "W:H" form ffmpeg takes for a size, e.g. "1920:1080" for a clip.
    return QStringLiteral("%1:%2").arg(value.width()).arg(value.height());
}

// How many files a step works on at once, with how many threads each.
struct Way {
    int parallel = 1;
    int threads = 1;
    QString text() const
    {
        return QStringLiteral("%1 at once, %2 thread(s) each").arg(parallel).arg(threads);
    }
};

// Ours: sampling on the media pool with one decoder thread a video; fitting as the codec jobs of a
// batch of this many files start.
Way sampling(int files)
{
    // As many files at once as ProcessFigures reports cores, and the per-job thread count
    // MediaPool gives for a batch of `files`.
    return { ProcessFigures::cores(), MediaPool::threadsPerJob(files) };
}

Way fitting(int files)
{
    // The encoder thread count CodecJob::threadsFor gives for this batch, the core count, the most
    // jobs that may run and the memory CameraClipMemory reckons for a clip of clipSize.
    return { CodecJob::maxRunning(),
        CodecJob::threadsFor(
            files, 0, 0, ProcessFigures::cores(), CodecJob::maxRunning(), CameraClipMemory::of(clipSize))
            .encoder };
}

struct ScriptRun {
    double seconds = 0.0;
    QString steps; // the script's own step times
};

ScriptRun runScript(const QStringList& inputs, const QString& out)
{
    // The script's sampling point in seconds: the first of Sample's video sample positions
    // multiplied by the clip length.
    const double sampled = clipSeconds * Sample::videoSamplePos(clipSeconds).first().toDouble();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const int files = static_cast<int>(inputs.size());
    // The same Way values printed in main's heading are exported, so the script samples and fits
    // with the parallelism and thread counts reported for our side.
    environment.insert("SAMPLE_PARALLEL", QString::number(sampling(files).parallel));
    environment.insert("SAMPLE_THREADS", QString::number(sampling(files).threads));
    environment.insert("FIT_PARALLEL", QString::number(fitting(files).parallel));
    environment.insert("FIT_THREADS", QString::number(fitting(files).threads));
    environment.insert("SAMPLE_SECONDS", QString::number(sampled, 'f', 6));
    // The sample sizes are worked out by Sample::scaledSize with half of
    // SampleConfig::SAMPLE_PIXEL, once for the clip size and once for the photo size.
    environment.insert(
        "SAMPLE_VIDEO_SIZE", size(Sample::scaledSize(clipSize, SampleConfig::SAMPLE_PIXEL / 2)));
    environment.insert(
        "SAMPLE_PHOTO_SIZE", size(Sample::scaledSize(photoSize, SampleConfig::SAMPLE_PIXEL / 2)));
    environment.insert("FIT_VIDEO_FILTER", canvasFilter(clipSize));
    environment.insert("FIT_PHOTO_FILTER", canvasFilter(photoSize));
    // The x264 preset, parameters and rate factor at Quality::highest come from ClipFormat, so the
    // script encodes with those settings.
    environment.insert("X264_PRESET", ClipFormat::x264Preset());
    environment.insert("X264_PARAMS", ClipFormat::x264Params());
    environment.insert("X264_CRF", QString::number(ClipFormat::rateFactor(ClipFormat::Quality::highest)));
    // Removes the previous round's output, so the movie.mov check below cannot be met by an old
    // file.
    QDir(out).removeRecursively();

    QProcess script;
    script.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    // The script gets the output folder first and then every input path; the script's path is put
    // together from the ZELOX_BENCH_SOURCE_DIR macro at compile time.
    script.start(QStringLiteral("bash"),
        QStringList { QStringLiteral(ZELOX_BENCH_SOURCE_DIR "/road-ffmpeg.sh"), out } + inputs);
    // A timeout, a crash or a non-zero exit all throw, carrying whatever the script wrote to
    // stderr.
    if (!script.waitForFinished(TASK_TIMEOUT_MS) || script.exitStatus() != QProcess::NormalExit
        || script.exitCode() != 0)
        throw std::runtime_error(
            "road-ffmpeg.sh failed: " + QString::fromUtf8(script.readAllStandardError()).toStdString());
    // Only the process run is timed; the check for the movie after it is not counted.
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!QFileInfo::exists(QDir(out).filePath(QStringLiteral("movie.mov"))))
        throw std::runtime_error("road-ffmpeg.sh made no movie");
    // The script's stdout lines are joined with ", " so its step times fit on the round's single
    // report line.
    return { seconds,
        QString::fromUtf8(script.readAllStandardOutput()).trimmed().replace('\n', QStringLiteral(", ")) };
}

struct OurRun {
    double seconds = 0.0;
    double sampling = 0.0; // seconds
    // Worked out as the total minus the sampling time, both read from one timer.
    double composing = 0.0; // planning, fitting and joining, seconds
    // Resident megabytes read right after each step's task returns.
    double afterSampling = 0.0; // MB resident
    double afterComposing = 0.0;
};

class Road {
public:
    // The initialiser list follows the members' declaration order, and every member used here
    // (settings, secrets, both loggers, the media pool) is declared before the one that takes it.
    explicit Road(const QString& root)
        : m_root(root)
        , m_settings(QDir(root).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
        , m_documents(QDir(root).filePath(QStringLiteral("documents")))
        , m_logger(Logger::LogType::biz, m_documents)
        , m_clientLog(Logger::LogType::client, m_documents)
        , m_session(m_settings, m_secrets, m_clientLog, m_logger)
        , m_fit(m_media, m_documents, m_logger)
    {
        StdoutCapture quiet; // the sign-in's lines
        m_server.signIn(m_session);
        // These clients depend on one another and on the signed-in session, so they live in
        // optionals and are built only after signIn, each after the ones it is given.
        m_api.emplace(m_server.baseUrl(), m_session);
        m_oss.emplace(*m_api, m_session, OssClient::Clock {}, m_server.storageEndpoint());
        m_narvo.emplace(*m_api);
        m_sample.emplace(m_media, *m_oss, *m_narvo, m_documents, m_logger);
        m_rehearsal.emplace(m_media, *m_narvo, m_fit, QDir(root).filePath(QStringLiteral("movies")), m_logger,
            &QDateTime::currentDateTime);
        // An open project, storage credentials fetched and a connection opened, as a signed-in app
        // has them.
        ProjectClient projects(*m_api);
        // One project is created per Road, and every round samples into that same project id.
        m_projId = TaskRunner::run(projects.createProject(QStringLiteral("bench"), QStringLiteral("road")));
        // An empty answer from the warm-up store means nothing was stored, and the construction
        // throws.
        const QString stored = TaskRunner::run(m_oss->pubObject(m_projId + QStringLiteral("/warm-up"), "x"));
        if (stored.isEmpty())
            throw std::runtime_error("the stand-in stored nothing");
    }

    QString baseUrl() const { return m_server.baseUrl(); }

    OurRun run(const QStringList& inputs)
    {
        QList<ClipItem> clips;
        // Each input path becomes a local-file URL wrapped in a ClipItem.
        for (const QString& input : inputs)
            clips << ClipItem(MediaItem::fromUrl(QUrl::fromLocalFile(input)));
        OurRun run;
        StdoutCapture quiet; // the workers' log lines
        QElapsedTimer timer;
        timer.start();
        // The clips that batchSample returns replace the list, and it is these sampled clips that
        // the rehearsal gets.
        clips = TaskRunner::run(m_sample->batchSample("road", m_projId, clips), TASK_TIMEOUT_MS);
        run.sampling = timer.nsecsElapsed() / 1e9;
        // Memory is read after the sampling time is taken, so the reading itself is not timed.
        run.afterSampling = ProcessFigures::rssMegabytes();
        const RehearsalItem cut
            = TaskRunner::run(m_rehearsal->process("road", m_projId, clips), TASK_TIMEOUT_MS);
        run.seconds = timer.nsecsElapsed() / 1e9;
        run.composing = run.seconds - run.sampling;
        run.afterComposing = ProcessFigures::rssMegabytes();
        // The capture is ended before the check below, so a failure is reported with output no
        // longer swallowed.
        quiet.finish();
        // The road counts as done only with one fit step for each input and the joined movie on
        // disk; anything else throws with what was made.
        if (cut.fitSteps.size() != inputs.size() || !QFileInfo::exists(cut.finVideo.toLocalFile()))
            throw std::runtime_error(QStringLiteral("the road ended in %1 clips and %2")
                                         .arg(cut.fitSteps.size())
                                         .arg(cut.finVideo.toLocalFile())
                                         .toStdString());
        return run;
    }

private:
    QString m_root;
    StandinServer m_server;
    QSettings m_settings;
    MemorySecretStore m_secrets;
    QString m_documents;
    Logger m_logger;
    Logger m_clientLog;
    SessionManager m_session;
    MediaPool m_media;
    Fit m_fit;
    // The optionals stay empty until the constructor body fills them; members are destroyed in
    // reverse declaration order, so the rehearsal and sampler go before the clients they were
    // given.
    std::optional<NetworkClient> m_api;
    std::optional<OssClient> m_oss;
    std::optional<NarvoClient> m_narvo;
    std::optional<Sample> m_sample;
    std::optional<Rehearsal> m_rehearsal;
    QString m_projId;
};
} // namespace

int main(int argc, char** argv)
{
    // The app's own process settings, made first thing as its entry makes them.
    ProcessSettings::applyForMediaWork();
    // An empty result ends with 2, apart from the 1 that a thrown failure gives.
    const std::optional<QString> folder = BenchFolder::enter(QStringLiteral("bench-road"));
    if (!folder)
        return 2;
    const QString root = *folder;
    QCoreApplication app(argc, argv);

    try {
        const QStringList inputs = BenchFolder::cameraInputs(
            QDir(root).filePath(QStringLiteral("inputs")), CLIPS, PHOTOS, clipSize, clipSeconds, photoSize);
        // BenchFolder decides the round count, passed 2 here; the heading prints it as "best of".
        const int rounds = BenchFolder::rounds(2);
        const int files = static_cast<int>(inputs.size());
        say(QStringLiteral(
            "%1 clips %2×%3 %4 s H.264 and %5 photos %6×%7 JPEG through sampling, planning, "
            "fitting and joining; ours and ffmpeg's: sampling %8, fitting %9; best of %10 rounds")
                .arg(CLIPS)
                .arg(clipSize.width())
                .arg(clipSize.height())
                .arg(clipSeconds)
                .arg(PHOTOS)
                .arg(photoSize.width())
                .arg(photoSize.height())
                .arg(sampling(files).text(), fitting(files).text())
                .arg(rounds));
        // The load average before and after is printed so a busy machine shows in the report.
        const QString loadBefore = ProcessFigures::loadAverage();

        Road road(root);
        // Answer times are measured before the memory baseline, and their network manager is gone
        // when it is read.
        const QList<double> answers = answerTimes(road.baseUrl(), requests);
        // The baseline is taken and the peak reset right before the first round, so the peak
        // covers only the rounds.
        const double start = ProcessFigures::rssMegabytes();
        ProcessFigures::resetPeak();
        say(QStringLiteral("memory before the first addition: %1").arg(megabytes(start)));

        std::optional<OurRun> best;
        std::optional<ScriptRun> bestScript;
        // Each round runs ours and then the script; the best of each side is kept on its own, so
        // the ratio may set rounds against each other.
        for (int round = 1; round <= rounds; ++round) {
            const OurRun run = road.run(inputs);
            say(QStringLiteral("  round %1 ours: %2 s (sampling %3 s, planning, fitting and joining %4 s); "
                               "memory after sampling %5, after joining %6")
                    .arg(round)
                    .arg(run.seconds, 0, 'f', 2)
                    .arg(run.sampling, 0, 'f', 2)
                    .arg(run.composing, 0, 'f', 2)
                    .arg(megabytes(run.afterSampling), megabytes(run.afterComposing)));
            const ScriptRun script = runScript(inputs, QDir(root).filePath(QStringLiteral("ffmpeg")));
            say(QStringLiteral("  round %1 ffmpeg script: %2 s (%3)")
                    .arg(round)
                    .arg(script.seconds, 0, 'f', 2)
                    .arg(script.steps));
            if (!best || run.seconds < best->seconds)
                best = run;
            if (!bestScript || script.seconds < bestScript->seconds)
                bestScript = script;
        }
        // The peak is read before resting; memory at rest is read after restSeconds of event-loop
        // time.
        const double peak = ProcessFigures::peakMegabytes();
        rest(restSeconds * 1000);
        const double atRest = ProcessFigures::rssMegabytes();
        say(QStringLiteral("load average before %1, after %2")
                .arg(loadBefore, ProcessFigures::loadAverage()));

        using ProcessFigures::verdict;
        const double ratio = best->seconds / bestScript->seconds;
        say(QStringLiteral("whole road: ours %1 s, the ffmpeg script %2 s: %3 × (goal ≤ %4 ×): %5")
                .arg(best->seconds, 0, 'f', 2)
                .arg(bestScript->seconds, 0, 'f', 2)
                .arg(ratio, 0, 'f', 2)
                .arg(ratioGoal, 0, 'f', 1)
                .arg(verdict(ratio <= ratioGoal)));
        say(QStringLiteral("peak memory of the road: %1 (goal ≤ %2): %3")
                .arg(megabytes(peak), megabytes(peakGoal), verdict(peak <= peakGoal)));
        // Memory at rest is judged by its rise over the baseline: 120 MB before and 330 MB at rest
        // is 210 MB above, which meets the 250 MB goal.
        say(QStringLiteral(
            "memory at rest %1 s after the road: %2, %3 above the %4 before the first addition "
            "(goal ≤ %5 above): %6")
                .arg(restSeconds)
                .arg(megabytes(atRest), megabytes(atRest - start), megabytes(start), megabytes(restGoal),
                    verdict(atRest - start <= restGoal)));
        // Only the median is judged against the goal; the slowest answer is printed for
        // information.
        const double answer = median(answers);
        say(QStringLiteral("the stand-in's answer to a small POST: median %1 ms of %2, slowest %3 ms (goal "
                           "≤ %4 ms): %5")
                .arg(answer, 0, 'f', 2)
                .arg(answers.size())
                .arg(*std::max_element(answers.begin(), answers.end()), 0, 'f', 2)
                .arg(answerGoal, 0, 'f', 0)
                .arg(verdict(answer <= answerGoal)));
    } catch (const std::exception& error) {
        // Any thrown failure is printed to stderr and the bench exits with 1, skipping the verdict
        // lines not yet printed.
        std::fprintf(stderr, "RoadBench failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
