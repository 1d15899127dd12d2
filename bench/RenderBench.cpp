// Rendering a rough cut of 20 fitted clips three ways, side by side: our stream-copy path (the
// renderer as the composer runs it), the ffmpeg program's concat demuxer with stream copy, and
// our re-encoding path on the same clips. The clips are made once by the fitting worker from
// generated inputs and kept under the build folder. Prints the medians and their ratios.
#include "library/Logger.h"
#include "library/ProcessSettings.h"
#include "media/budget/MediaPool.h"
#include "media/join/ClipJoiner.h"
#include "service/edit/FitStep.h"
#include "service/edit/RoughCut.h"
#include "support/FittedClips.h"
#include "support/MediaFixtures.h"
#include "support/ProcessFigures.h"
#include "support/StdoutCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {
// Number of clips; it sets both how many sources are generated and how many fitted clips are
// expected and rendered.
constexpr int CLIPS = 20;

// Writes straight to stdout and flushes at once, so each report line appears right away rather
// than sitting in a buffer.
void print(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Runs the ffmpeg program and waits up to 600 seconds. It counts as success only on a normal exit
// with code 0. Standard error is copied out whenever a buffer is given, including on failure, so
// callers can show it.
bool ffmpeg(const QStringList& arguments, QByteArray* errors = nullptr)
{
    QProcess process;
    process.start("ffmpeg", arguments);
    const bool ok = process.waitForFinished(600'000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    if (errors)
        *errors = process.readAllStandardError();
    return ok;
}

// The fitted clips, made on first use: sources with moving, textured pictures, so that the clips
// weigh about what filmed ones do.
QStringList fittedClips(const QString& dataDir)
{
    // Clip names follow the source names: source07.mp4 is looked for as _FIT/FIT_source07.mov.
    const QString fitFolder = dataDir + "/user/P/_FIT";
    QStringList clips;
    for (int k = 0; k < CLIPS; ++k)
        clips << QStringLiteral("%1/FIT_source%2.mov").arg(fitFolder).arg(k, 2, 10, QLatin1Char('0'));
    // The clips act as a cache. If even one of the 20 is missing, every source is regenerated and
    // refitted.
    if (std::all_of(clips.begin(), clips.end(), [](const QString& clip) { return QFileInfo::exists(clip); }))
        return clips;

    print("making the inputs and fitting them (once)...\n");
    QDir().mkpath(dataDir);
    QStringList sources;
    for (int k = 0; k < CLIPS; ++k) {
        const QString source = QStringLiteral("%1/source%2.mp4").arg(dataDir).arg(k, 2, 10, QLatin1Char('0'));
        // Each source is 2 seconds at 30 fps in 720 x 1280, so 60 frames. The hue is turned by k *
        // 18 degrees (k = 5 gives 90) and temporal noise is added, so no two sources match and
        // they compress more like filmed footage.
        if (!ffmpeg({ "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=720x1280:r=30:d=2", "-vf",
                QStringLiteral("hue=h=%1,noise=alls=3:allf=t").arg(k * 18), "-c:v", "libx264", "-preset",
                "veryfast", "-crf", "20", "-pix_fmt", "yuv420p", source }))
            qFatal("could not make %s", qPrintable(source));
        sources << source;
    }
    // Hides the fitting worker's console output until finish() is called.
    StdoutCapture quiet;
    const QHash<QString, FitItem> fitted = FittedClips::fit(dataDir, sources);
    quiet.finish();
    // A source missing from the fit result stops the bench rather than leaving a gap in the list
    // of clips.
    for (const QString& source : sources) {
        if (!fitted.contains(source))
            qFatal("could not fit %s", qPrintable(source));
    }
    return clips;
}

struct Timing {
    QString name;
    QList<double> ms;

    // Sorts a copy so the recorded run order is kept. For 9 samples it returns sorted[4]. For 4
    // samples it returns the mean of sorted[1] and sorted[2].
    double median() const
    {
        QList<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const qsizetype n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    double min() const { return *std::min_element(ms.begin(), ms.end()); }
    double max() const { return *std::max_element(ms.begin(), ms.end()); }
};

// Converts the elapsed nanoseconds to milliseconds as a double, so 2,500,000 ns gives 2.5.
double timed(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Counts the packets the probe read in the video stream. If that field is missing or not numeric,
// toInt yields 0.
int frames(const QString& movie)
{
    return MediaFixtures::stream(MediaFixtures::probe(movie), "video")
        .value("nb_read_packets")
        .toString()
        .toInt();
}
} // namespace

int main(int argc, char** argv)
{
    // The app's own process settings, made first thing as its entry makes them.
    ProcessSettings::applyForMediaWork();
    QCoreApplication app(argc, argv);
    // The build folder must be given; the cached clips and the generated sources live under it.
    const QByteArray buildDir = qgetenv("ZELOX_BUILD_DIR");
    if (buildDir.isEmpty())
        qFatal("ZELOX_BUILD_DIR is not set (run scripts/bench.sh)");
    const QStringList clips = fittedClips(QString::fromLocal8Bit(buildDir) + "/bench-data/render");
    qint64 bytes = 0;
    QList<FitStep> steps;
    for (const QString& clip : clips) {
        bytes += QFileInfo(clip).size();
        // Each fitted clip becomes one step of the rough cut, with the clip as both of the item's
        // URLs.
        steps.append(
            FitStep("RID", FitItem("P", QUrl::fromLocalFile(clip), QUrl::fromLocalFile(clip), 0.0, 0, 1.5)));
    }

    // All outputs, the log and the concat list go into this temporary folder, which is removed
    // when it goes out of scope.
    QTemporaryDir work;
    Logger logger(Logger::LogType::biz, work.path());
    const RoughCut renderer(work.path(), logger);
    const QString listFile = work.filePath("list.txt");
    QFile list(listFile);
    // The concat demuxer reads one "file 'path'" line per clip. The paths are absolute, which is
    // why the ffmpeg call passes -safe 0.
    list.open(QIODevice::WriteOnly);
    for (const QString& clip : clips)
        list.write(QStringLiteral("file '%1'\n").arg(clip).toUtf8());
    list.close();
    const QString ffmpegMovie = work.filePath("ffmpeg.mov");
    const QString encodedMovie = work.filePath("encoded.mov");

    Timing ours { "ours: stream copy (renderer, fast path)", {} };
    Timing theirs { "ffmpeg -f concat -c copy (wall clock)", {} };
    Timing theirsOwn { "ffmpeg -f concat -c copy (its -benchmark rtime)", {} };
    Timing encoded { "ours: re-encode (general path, same clips)", {} };
    const int copyRuns = 9;
    const int encodeRuns = 3;
    const QString loadBefore = ProcessFigures::loadAverage();

    QString ourMovie;
    RoughCut::Method method = RoughCut::Method::reencode;
    // Each copy run times our renderer and then ffmpeg back to back, so both see much the same
    // machine load.
    for (int run = 0; run < copyRuns; ++run) {
        StdoutCapture quiet; // the renderer's log lines
        ours.ms << timed([&] {
            const RoughCut::Result result = renderer.render(steps, QDateTime::currentDateTime());
            ourMovie = result.movie.toLocalFile();
            method = result.method;
        });
        quiet.finish();
        // Timing the general path by mistake would make the comparison meaningless, so any
        // fallback is fatal.
        if (method != RoughCut::Method::streamCopy)
            qFatal("the renderer did not take the stream-copy path");

        QByteArray errors;
        theirs.ms << timed([&] {
            if (!ffmpeg({ "-hide_banner", "-nostats", "-benchmark", "-y", "-f", "concat", "-safe", "0", "-i",
                            listFile, "-c", "copy", "-an", "-movflags", "+faststart", ffmpegMovie },
                    &errors))
                qFatal("ffmpeg failed: %s", errors.constData());
        });
        // With -benchmark, ffmpeg reports its own real time on stderr as rtime=…s, which is
        // converted to ms here. If no match is found, no sample is added, so this list can stay
        // empty.
        const QRegularExpressionMatch rtime
            = QRegularExpression(R"(rtime=([0-9.]+)s)").match(QString::fromUtf8(errors));
        if (rtime.hasMatch())
            theirsOwn.ms << rtime.captured(1).toDouble() * 1000.0;
    }
    for (int run = 0; run < encodeRuns; ++run) {
        // The joiner never replaces a movie.
        QFile::remove(encodedMovie);
        encoded.ms << timed([&] {
            ClipJoiner joiner;
            for (const QString& clip : clips)
                joiner.add(clip);
            // Every clip is re-encoded to 1080 x 1920, using the thread count the pool gives for a
            // single job.
            joiner.encodeTo(encodedMovie, QSize(1080, 1920), MediaPool::threadsPerJob(1));
        });
    }
    const QString loadAfter = ProcessFigures::loadAverage();

    // The frame count comes from the stream-copy movie of the last run.
    print(
        QStringLiteral("Rendering %1 fitted clips (%2 frames in all, 1080 x 1920, %3 MB); median of %4 runs "
                       "(%5 for re-encoding), %6 cores\n")
            .arg(CLIPS)
            .arg(frames(ourMovie))
            .arg(static_cast<double>(bytes) / 1e6, 0, 'f', 1)
            .arg(copyRuns)
            .arg(encodeRuns)
            .arg(QThread::idealThreadCount()));
    print(QStringLiteral("frames: ours %1, ffmpeg %2, re-encoded %3\n")
              .arg(frames(ourMovie))
              .arg(frames(ffmpegMovie))
              .arg(frames(encodedMovie)));
    // A negative field width left-aligns the method column in 48 characters.
    print(QStringLiteral("%1 %2 %3 %4\n")
              .arg("method", -48)
              .arg("median ms", 11)
              .arg("min ms", 11)
              .arg("max ms", 11));
    // Timings with no samples, which in practice means the rtime list, are skipped.
    for (const Timing* timing : { &ours, &theirs, &theirsOwn, &encoded }) {
        if (timing->ms.isEmpty())
            continue;
        print(QStringLiteral("%1 %2 %3 %4\n")
                  .arg(timing->name, -48)
                  .arg(timing->median(), 11, 'f', 1)
                  .arg(timing->min(), 11, 'f', 1)
                  .arg(timing->max(), 11, 'f', 1));
    }
    // Example: 110 ms for ours against 100 ms for ffmpeg gives 1.10, which meets the goal of 1.2
    // or below.
    const double copyRatio = ours.median() / theirs.median();
    print(QStringLiteral("fast path / ffmpeg wall clock: %1 (goal <= 1.2): %2\n")
              .arg(copyRatio, 0, 'f', 2)
              .arg(ProcessFigures::verdict(copyRatio <= 1.2)));
    // This ratio is printed only when at least one rtime value was parsed, since the median needs
    // samples.
    if (!theirsOwn.ms.isEmpty())
        print(QStringLiteral("fast path / ffmpeg rtime:      %1\n")
                  .arg(ours.median() / theirsOwn.median(), 0, 'f', 2));
    // Example: 3000 ms re-encoding against 100 ms stream copy gives 30.0, which meets the goal of
    // at least 20.
    const double encodeRatio = encoded.median() / ours.median();
    print(QStringLiteral("re-encode / fast path:         %1 x (goal >= 20): %2\n")
              .arg(encodeRatio, 0, 'f', 1)
              .arg(ProcessFigures::verdict(encodeRatio >= 20)));
    // Load averages taken before and after all the runs show whether other work on the machine may
    // have skewed the timings.
    print(QStringLiteral("load average before %1, after %2\n").arg(loadBefore, loadAfter));
    return 0;
}
