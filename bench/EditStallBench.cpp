// The main thread's longest stall while the editing screen is shown and a 16-file addition (8
// camera clips, 8 camera photos) runs against the stand-in server through sampling, planning,
// fitting and rendering: the largest gap between ticks of a 5 ms timer, goal ≤ 50 ms; and the
// main thread's CPU time in its busiest event (the press that starts the addition, the rows and
// tiles it shows, the settings write, ...), goal ≤ 10 ms, the rest of such work being left to
// later events or other threads. Measured three times each way, each in a fresh process, the
// medians held against the goals: on the
// machine as it is, then with a parallel build running, which the benchmark stands in for itself
// with as many busy processes as a "make -j5" keeps running (each one working through a
// compiler-sized amount of memory), stopped afterwards. The load average is printed with each,
// and the events that kept the main thread longest in the worst run. Inputs are made once under
// $ZELOX_BUILD_DIR/bench-edit and reused.
#include "library/ProcessSettings.h"
#include "support/BenchFolder.h"
#include "support/StandinEditSession.h"
#include "support/StdoutCapture.h"
#include "view/edit/EditView.h"
#include "view/edit/Toolbox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {
constexpr int CLIPS = 8;
constexpr int PHOTOS = 8;
const QSize clipSize(1920, 1080);
constexpr double clipSeconds = 8.0;
const QSize photoSize(4000, 3000);
constexpr int TICK_MS = 5;
constexpr double GOAL_MS = 50.0;
constexpr double EVENT_CPU_GOAL_MS = 10.0;
constexpr int BUILD_JOBS = 5;
// Measurements per condition: the median of their longest stalls is held against the goal, so a
// burst of work elsewhere on a shared machine during one of them does not decide alone.
constexpr int RUNS = 3;
constexpr qsizetype BUILD_JOB_BYTES = 256LL * 1024 * 1024;

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '));
}

// One stand-in compiler: works through its memory without end, until it is killed.
[[noreturn]] void burn()
{
    std::vector<unsigned char> memory(static_cast<size_t>(BUILD_JOB_BYTES), 1);
    unsigned value = 1;
    for (size_t i = 0;; i = (i + 4099) % memory.size()) {
        value = value * 1664525u + 1013904223u + memory[i];
        memory[i] = static_cast<unsigned char>(value >> 24);
    }
}

void say(const QString& text)
{
    std::fputs(qPrintable(text + '\n'), stdout);
    std::fflush(stdout);
}

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Times every event the main thread handles (outermost deliveries only), to tell which work
// makes a stall.
class TimedApp : public QApplication {
public:
    using QApplication::QApplication;

    struct Slow {
        double wallMs = 0;
        double cpuMs = 0;
        QString what;
        double atS = 0;
    };
    QList<Slow> slowest; // the longest few, longest first
    QList<Slow> busiest; // the most CPU
    double totalCpuMs = 0;
    QElapsedTimer clock;

    bool notify(QObject* receiver, QEvent* event) override
    {
        // Other threads' events (the network's, the workers') are theirs.
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        if (m_depth > 0 || !clock.isValid())
            return deliver(receiver, event);
        const qint64 start = clock.nsecsElapsed();
        const double cpu = threadCpuMs();
        const QString what
            = QStringLiteral("%1 to %2 \"%3\"")
                  .arg(int(event->type()))
                  .arg(QString::fromLatin1(receiver->metaObject()->className()), receiver->objectName());
        const bool result = deliver(receiver, event);
        const double wall = (clock.nsecsElapsed() - start) / 1e6;
        const double used = threadCpuMs() - cpu;
        if (slowest.size() < 8 || wall > slowest.last().wallMs) {
            slowest.append({ wall, used, what, start / 1e9 });
            std::sort(slowest.begin(), slowest.end(),
                [](const Slow& a, const Slow& b) { return a.wallMs > b.wallMs; });
            if (slowest.size() > 8)
                slowest.removeLast();
        }
        if (busiest.size() < 8 || used > busiest.last().cpuMs) {
            busiest.append({ wall, used, what, start / 1e9 });
            std::sort(busiest.begin(), busiest.end(),
                [](const Slow& a, const Slow& b) { return a.cpuMs > b.cpuMs; });
            if (busiest.size() > 8)
                busiest.removeLast();
        }
        totalCpuMs += used;
        return result;
    }

private:
    bool deliver(QObject* receiver, QEvent* event)
    {
        // Also when the handler throws.
        struct Depth {
            int& depth;
            explicit Depth(int& d)
                : depth(++d)
            {
            }
            ~Depth() { --depth; }
        } nested(m_depth);
        return QApplication::notify(receiver, event);
    }
    int m_depth = 0;
};

struct Result {
    double longestGapMs = 0.0;
    double longestGapAtS = 0.0;
    qint64 ticks = 0;
    int gapsOverGoal = 0;
    double seconds = 0.0;
    bool finished = false;
};

Result run(const QStringList& inputs)
{
    StandinEditSession s;
    EditView view(s.edit, s.project, s.player, s.profile, s.stills);
    view.resize(1280, 860);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        throw std::runtime_error("the editing screen did not show");
    QTest::qWait(300); // let the first layout and paint settle
    view.toolbox()->setChooseFiles([inputs](QWidget*, Toolbox::Chosen chosen) {
        QList<QUrl> urls;
        for (const QString& input : inputs)
            urls << QUrl::fromLocalFile(input);
        chosen(urls);
    });

    Result result;
    QElapsedTimer& clock = static_cast<TimedApp*>(qApp)->clock;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(TICK_MS);
    qint64 last = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double gap = (now - last) / 1e6;
        if (gap > result.longestGapMs) {
            result.longestGapMs = gap;
            result.longestGapAtS = now / 1e9;
        }
        if (gap > GOAL_MS)
            ++result.gapsOverGoal;
        ++result.ticks;
        last = now;
    });
    clock.start();
    ticker.start();
    QTest::mouseClick(view.toolbox()->addMediaButton(), Qt::LeftButton);
    const auto done = [&] {
        const QList<Message>& messages = s.edit.messages();
        return !s.edit.isRevealing() && !messages.isEmpty()
            && (messages.last().type() == MessageType::finVideo
                || messages.last().content() == EditViewModel::APOLOGY);
    };
    // Waited for in an event loop that sleeps until something happens, as the app's own does.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(600'000, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    const bool ended = done();
    ticker.stop();
    result.seconds = clock.elapsed() / 1000.0;
    result.finished = ended && s.edit.messages().last().type() == MessageType::finVideo;
    return result;
}

// One measurement in this process: its lines, the last one "stall-ms busiest-event-cpu-ms".
int measure(const QStringList& inputs)
{
    auto& app = *static_cast<TimedApp*>(qApp);
    Result result;
    {
        StdoutCapture logLines; // the workers' log lines
        result = run(inputs);
    }
    if (!result.finished) {
        say(QStringLiteral("the addition did not end in a rough cut"));
        return 1;
    }
    say(QStringLiteral("  16-file addition with the editing screen shown: %1 s, %2 ticks of %3 ms; main "
                       "thread busy in events for %4 ms")
            .arg(result.seconds, 0, 'f', 1)
            .arg(result.ticks)
            .arg(TICK_MS)
            .arg(app.totalCpuMs, 0, 'f', 0));
    say(QStringLiteral("  longest stall at %1 s; gaps over %2 ms: %3")
            .arg(result.longestGapAtS, 0, 'f', 1)
            .arg(GOAL_MS, 0, 'f', 0)
            .arg(result.gapsOverGoal));
    for (const TimedApp::Slow& slow : app.slowest.mid(0, 3))
        say(QStringLiteral("  longest event at %1 s: %2 ms (%3 ms of it on the CPU), event %4")
                .arg(slow.atS, 0, 'f', 2)
                .arg(slow.wallMs, 0, 'f', 1)
                .arg(slow.cpuMs, 0, 'f', 1)
                .arg(slow.what));
    for (const TimedApp::Slow& slow : app.busiest.mid(0, 3))
        say(QStringLiteral("  busiest event at %1 s: %2 ms on the CPU, event %3")
                .arg(slow.atS, 0, 'f', 2)
                .arg(slow.cpuMs, 0, 'f', 1)
                .arg(slow.what));
    say(QStringLiteral("%1 %2")
            .arg(result.longestGapMs, 0, 'f', 1)
            .arg(app.busiest.isEmpty() ? 0.0 : app.busiest.first().cpuMs, 0, 'f', 1));
    return 0;
}

struct Measured {
    double stallMs = 0;
    double busiestCpuMs = 0; // the main thread's CPU time in its busiest event
    QStringList lines; // what the measurement told besides
};

// The medians of the runs.
struct Medians {
    double stallMs = 0;
    double busiestCpuMs = 0;
};

// One measurement in a fresh process; none when it failed (its output printed).
std::optional<Measured> measureApart(const QString& program)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, { QStringLiteral("--measure") });
    if (!child.waitForFinished(900'000) || child.exitCode() != 0) {
        std::fputs(child.readAllStandardOutput().constData(), stdout);
        return std::nullopt;
    }
    QByteArray output = child.readAllStandardOutput();
    while (output.endsWith('\n'))
        output.chop(1);
    QList<QByteArray> lines = output.split('\n');
    Measured measured;
    const QList<QByteArray> figures = lines.takeLast().split(' ');
    measured.stallMs = figures.value(0).toDouble();
    measured.busiestCpuMs = figures.value(1).toDouble();
    for (const QByteArray& line : std::as_const(lines)) {
        if (line.startsWith("  "))
            measured.lines << QString::fromUtf8(line);
    }
    return measured;
}

// RUNS measurements, each printed, the worst with what it told; the medians, or none.
std::optional<Medians> measureRuns(const QString& program)
{
    QList<Measured> runs;
    for (int run = 0; run < RUNS; ++run) {
        const std::optional<Measured> measured = measureApart(program);
        if (!measured)
            return std::nullopt;
        say(QStringLiteral("  run %1: longest stall %2 ms, busiest event %3 ms on the CPU")
                .arg(run + 1)
                .arg(measured->stallMs, 0, 'f', 1)
                .arg(measured->busiestCpuMs, 0, 'f', 1));
        runs << *measured;
    }
    QList<double> busiest;
    for (const Measured& measured : std::as_const(runs))
        busiest << measured.busiestCpuMs;
    std::sort(busiest.begin(), busiest.end());
    std::sort(
        runs.begin(), runs.end(), [](const Measured& a, const Measured& b) { return a.stallMs < b.stallMs; });
    say(QStringLiteral("  the worst run:"));
    for (const QString& line : std::as_const(runs.last().lines))
        say(QStringLiteral("  ") + line);
    return Medians { runs[runs.size() / 2].stallMs, busiest[busiest.size() / 2] };
}
} // namespace

int main(int argc, char** argv)
{
    // The app's own process settings, made first thing as its entry makes them.
    ProcessSettings::applyForMediaWork();
    if (argc == 2 && qstrcmp(argv[1], "--burn") == 0)
        burn();
    const std::optional<QString> folder = BenchFolder::enter(QStringLiteral("bench-edit"));
    if (!folder)
        return 2;
    const QString root = *folder;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApp app(argc, argv);

    try {
        const QStringList inputs = BenchFolder::cameraInputs(
            QDir(root).filePath(QStringLiteral("inputs")), CLIPS, PHOTOS, clipSize, clipSeconds, photoSize);
        if (argc == 2 && qstrcmp(argv[1], "--measure") == 0)
            return measure(inputs);

        const QString program = app.applicationFilePath();
        bool allMet = true;
        const auto report = [&allMet](const QString& condition, const std::optional<Medians>& medians) {
            if (!medians) {
                say(QStringLiteral("longest main-thread stall, %1: no result -> MISSED").arg(condition));
                allMet = false;
                return;
            }
            const bool met = medians->stallMs <= GOAL_MS;
            const bool cpuMet = medians->busiestCpuMs <= EVENT_CPU_GOAL_MS;
            allMet = allMet && met && cpuMet;
            say(QStringLiteral(
                "longest main-thread stall, %1, median of %2 runs: %3 ms (goal: at most %4 ms) -> %5")
                    .arg(condition)
                    .arg(RUNS)
                    .arg(medians->stallMs, 0, 'f', 1)
                    .arg(GOAL_MS, 0, 'f', 0)
                    .arg(met ? QStringLiteral("met") : QStringLiteral("MISSED")));
            say(QStringLiteral("main-thread CPU time of the busiest event, %1, median of %2 runs: %3 ms "
                               "(goal: at most %4 ms) -> %5")
                    .arg(condition)
                    .arg(RUNS)
                    .arg(medians->busiestCpuMs, 0, 'f', 1)
                    .arg(EVENT_CPU_GOAL_MS, 0, 'f', 0)
                    .arg(cpuMet ? QStringLiteral("met") : QStringLiteral("MISSED")));
        };

        const QString idleLoad = loadAverage();
        say(QStringLiteral("the machine as it is (load average %1):").arg(idleLoad));
        const std::optional<Medians> idle = measureRuns(program);

        std::vector<std::unique_ptr<QProcess>> build;
        for (int job = 0; job < BUILD_JOBS; ++job) {
            auto burner = std::make_unique<QProcess>();
            burner->start(program, { QStringLiteral("--burn") });
            build.push_back(std::move(burner));
        }
        QTest::qWait(3000); // the build under way
        const QString busyLoad = loadAverage();
        say(QStringLiteral("with a parallel build of %1 jobs running (load average %2):")
                .arg(BUILD_JOBS)
                .arg(busyLoad));
        const std::optional<Medians> busy = measureRuns(program);
        const QString busyLoadAfter = loadAverage();
        for (auto& burner : build) {
            burner->kill();
            burner->waitForFinished();
        }

        report(QStringLiteral("machine as it is (load %1)").arg(idleLoad), idle);
        report(QStringLiteral("with a parallel build (load %1, at its end %2)").arg(busyLoad, busyLoadAfter),
            busy);
        return allMet ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "EditStallBench failed: %s\n", error.what());
        return 1;
    }
}
