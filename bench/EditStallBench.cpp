// The main thread's longest stall while the editing screen is shown and a 16-file addition (8
// camera clips, 8 camera photos) runs against the stand-in server through sampling, planning,
// fitting and rendering: the largest gap between ticks of a 5 ms timer, goal ≤ 50 ms. Inputs are
// made once under $ZELOX_BUILD_DIR/bench-edit and reused.
#include "support/BenchFolder.h"
#include "support/MediaFixtures.h"
#include "support/StdoutCapture.h"
#include "view/edit/EditView.h"
#include "view/edit/StandinEditSession.h"
#include "view/edit/Toolbox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {
constexpr int CLIPS = 8;
constexpr int PHOTOS = 8;
const QSize clipSize(1920, 1080);
constexpr double clipSeconds = 8.0;
const QSize photoSize(4000, 3000);
constexpr int TICK_MS = 5;
constexpr double GOAL_MS = 50.0;

void say(const QString& text)
{
    std::fputs(qPrintable(text + '\n'), stdout);
    std::fflush(stdout);
}

// The inputs, one of each kind made and the others copied, clips and photos taking turns.
QStringList makeInputs(const QString& folder)
{
    QDir().mkpath(folder);
    QStringList clips;
    QStringList photos;
    for (int i = 0; i < CLIPS; ++i)
        clips << QDir(folder).filePath(QStringLiteral("clip%1.mp4").arg(i, 2, 10, QLatin1Char('0')));
    for (int i = 0; i < PHOTOS; ++i)
        photos << QDir(folder).filePath(QStringLiteral("photo%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
    if (!QFile::exists(clips.last()) || !QFile::exists(photos.last())) {
        say(QStringLiteral("making the inputs in %1 (once)").arg(folder));
        for (const QString& path : clips + photos)
            QFile::remove(path);
        if (!MediaFixtures::makeCameraVideo(clips.first(), clipSize, clipSeconds)
            || !MediaFixtures::makeCameraPhoto(photos.first(), photoSize))
            throw std::runtime_error("could not make the inputs");
        for (int i = 1; i < CLIPS; ++i)
            QFile::copy(clips.first(), clips[i]);
        for (int i = 1; i < PHOTOS; ++i)
            QFile::copy(photos.first(), photos[i]);
    }
    QStringList inputs;
    for (int i = 0; i < std::max(CLIPS, PHOTOS); ++i) {
        if (i < CLIPS)
            inputs << clips[i];
        if (i < PHOTOS)
            inputs << photos[i];
    }
    return inputs;
}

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
    EditView view(s.edit, s.project, s.player, s.profile);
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
    QElapsedTimer clock;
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
    const bool ended = QTest::qWaitFor(done, 600'000);
    ticker.stop();
    result.seconds = clock.elapsed() / 1000.0;
    result.finished = ended && s.edit.messages().last().type() == MessageType::finVideo;
    return result;
}
} // namespace

int main(int argc, char** argv)
{
    const std::optional<QString> folder = BenchFolder::enter(QStringLiteral("bench-edit"));
    if (!folder)
        return 2;
    const QString root = *folder;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    try {
        const QStringList inputs = makeInputs(QDir(root).filePath(QStringLiteral("inputs")));
        Result result;
        {
            StdoutCapture logLines; // the workers' log lines
            result = run(inputs);
        }
        if (!result.finished) {
            say(QStringLiteral("the addition did not end in a rough cut"));
            return 1;
        }
        say(QStringLiteral("16-file addition with the editing screen shown: %1 s, %2 ticks of %3 ms")
                .arg(result.seconds, 0, 'f', 1)
                .arg(result.ticks)
                .arg(TICK_MS));
        say(QStringLiteral(
            "longest main-thread stall: %1 ms at %2 s (goal ≤ %3 ms: %4); gaps over the goal: %5")
                .arg(result.longestGapMs, 0, 'f', 1)
                .arg(result.longestGapAtS, 0, 'f', 1)
                .arg(GOAL_MS, 0, 'f', 0)
                .arg(result.longestGapMs <= GOAL_MS ? QStringLiteral("met") : QStringLiteral("MISSED"))
                .arg(result.gapsOverGoal));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "EditStallBench failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
