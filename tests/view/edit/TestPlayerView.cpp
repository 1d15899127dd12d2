// The editing screen's player column: the hint until a movie is loaded, the player (with its
// transport controls) while one is, and the hint again after a reset.
#include "library/Logger.h"
#include "support/MediaFixtures.h"
#include "support/TestLogs.h"
#include "view/edit/PlayerView.h"
#include "view/edit/Shots.h"
#include "viewmodel/edit/PlayViewModel.h"

#include <QApplication>
#include <QLabel>
#include <QMediaPlayer>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

// The slots share one movie, made once in initTestCase, along with the logs and a thread pool that
// are handed to each PlayViewModel. Every slot builds its own view model and view.
class TestPlayerView : public QObject {
    Q_OBJECT

    TestLogs m_logs;
    // The thread pool is handed to each PlayViewModel. As a member, it outlives every view model
    // that the slots build.
    QThreadPool m_reads;

    // The temporary directory is removed with the movie inside it when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    QString m_movie;

    // Polls up to 30 s and returns false on timeout, so callers wrap it in QVERIFY.
    static bool waitForState(QMediaPlayer* player, QMediaPlayer::PlaybackState state)
    {
        return QTest::qWaitFor([&] { return player->playbackState() == state; }, 30'000);
    }

private slots:
    void initTestCase()
    {
        m_movie = m_dir.filePath(QStringLiteral("cut.mov"));
        // The movie is 96 by 160 and 3 s long. The frame size and the " / 00:03" text are checked
        // against these numbers.
        QVERIFY(MediaFixtures::makeVideo(m_movie, { .size = QSize(96, 160), .seconds = 3.0 }));
    }

    void hintUntilAMovieIsLoadedAndAfterAReset()
    {
        PlayViewModel viewModel(m_logs.biz, m_reads);
        PlayerView view(viewModel);
        view.resize(600, 800);
        view.show();
        auto* hint = view.findChild<QLabel*>(QStringLiteral("hint"));
        QVERIFY(hint);
        QCOMPARE(hint->text(), QStringLiteral("点击视频卡片开始播放"));
        QVERIFY(!view.showsPlayer());
        QVERIFY(hint->isVisible());
        Shots::save(view.grab(), QStringLiteral("player-hint"));

        viewModel.playVideo(m_movie);
        // The player replaces the hint only once the movie has opened, which happens
        // asynchronously, so the test waits for it.
        QVERIFY(QTest::qWaitFor([&] { return view.showsPlayer(); }, 30'000)); // once it has opened
        QVERIFY(!hint->isVisible());
        QVERIFY(view.findChild<QVideoWidget*>(QStringLiteral("video"))->isVisible());

        viewModel.reset();
        // A reset shows the hint at once, so no wait is needed here.
        QVERIFY(!view.showsPlayer());
        QVERIFY(hint->isVisible());
    }

    // A card whose movie was moved away: after another movie played for a while, the column
    // shows the hint again, its player stopped at 00:00 / 00:00, not "playing" over the old
    // position.
    void aMovieThatIsGoneShowsTheHint()
    {
        PlayViewModel viewModel(m_logs.biz, m_reads);
        PlayerView view(viewModel);
        view.resize(600, 800);
        view.show();
        auto* hint = view.findChild<QLabel*>(QStringLiteral("hint"));
        auto* time = view.findChild<QLabel*>(QStringLiteral("time"));
        auto* playPause = view.findChild<QToolButton*>(QStringLiteral("playPause"));
        QMediaPlayer* player = viewModel.player();
        viewModel.playVideo(m_movie);
        // The test waits until a second has played, so the player holds a position that the next
        // call must clear.
        QVERIFY(QTest::qWaitFor([&] { return time->text().startsWith(QStringLiteral("00:01 / ")); }, 30'000));

        // No file by this name exists in the directory, which is how a moved-away movie is
        // simulated.
        viewModel.playVideo(m_dir.filePath(QStringLiteral("moved-away.mov")));
        QVERIFY(!view.showsPlayer());
        QVERIFY(hint->isVisible());
        QCOMPARE(player->playbackState(), QMediaPlayer::StoppedState);
        // The time text settles after the stop, so it is polled rather than read once.
        QVERIFY(QTest::qWaitFor([&] { return time->text() == QStringLiteral("00:00 / 00:00"); }, 30'000));
        // The button is back to the tooltip it shows when nothing is playing.
        QCOMPARE(playPause->toolTip(), QStringLiteral("播放"));
        Shots::save(view.grab(), QStringLiteral("player-movie-gone"));
    }

    void playsTheMovieIntoItsVideoWidgetWithWorkingControls()
    {
        PlayViewModel viewModel(m_logs.biz, m_reads);
        PlayerView view(viewModel);
        view.resize(600, 800);
        view.show();
        auto* video = view.findChild<QVideoWidget*>(QStringLiteral("video"));
        auto* playPause = view.findChild<QToolButton*>(QStringLiteral("playPause"));
        auto* position = view.findChild<QSlider*>(QStringLiteral("position"));
        auto* time = view.findChild<QLabel*>(QStringLiteral("time"));
        QVERIFY(video && playPause && position && time);
        QMediaPlayer* player = viewModel.player();
        // The view hands its own video widget to the player as output when it is built.
        QCOMPARE(player->videoOutput(), video);

        viewModel.playVideo(m_movie);
        QVERIFY(waitForState(player, QMediaPlayer::PlayingState));
        QVERIFY(QTest::qWaitFor([&] { return player->duration() > 0; }, 30'000));
        // The slider's range is in milliseconds and equals the player's duration, cast to int.
        QCOMPARE(position->maximum(), int(player->duration()));
        // A 3 s movie gives " / 00:03" after the slash.
        QVERIFY(time->text().endsWith(QStringLiteral(" / 00:03")));
        // Frames reach the sink asynchronously, so the test waits for the first valid one.
        QVERIFY(QTest::qWaitFor([&] { return video->videoSink()->videoFrame().isValid(); }, 30'000));
        const QImage frame = video->videoSink()->videoFrame().toImage();
        QCOMPARE(frame.size(), QSize(96, 160));
        Shots::save(frame, QStringLiteral("player-frame"));
        Shots::save(view.grab(), QStringLiteral("player-page"));

        QTest::mouseClick(playPause, Qt::LeftButton);
        QVERIFY(waitForState(player, QMediaPlayer::PausedState));
        // Emitting sliderMoved acts as a drag without moving the handle. The position is then
        // polled, with 200 ms allowed either side of 2000.
        emit position->sliderMoved(2000);
        QVERIFY(QTest::qWaitFor([&] { return qAbs(player->position() - 2000) < 200; }, 30'000));
        QVERIFY(QTest::qWaitFor([&] { return time->text().startsWith(QStringLiteral("00:02 / ")); }, 30'000));
        QTest::mouseClick(playPause, Qt::LeftButton);
        QVERIFY(waitForState(player, QMediaPlayer::PlayingState));
        viewModel.reset();
    }

    // The player outlives every column built on it (the screen is made anew for each project):
    // the newest column shows the picture, and one that is gone leaves no output behind.
    void theNewestColumnShowsThePictureAndOneThatGoesLeavesNothingBehind()
    {
        PlayViewModel viewModel(m_logs.biz, m_reads);
        PlayerView first(viewModel);
        // The second column built on the same view model has taken over as the player's output.
        auto second = std::make_unique<PlayerView>(viewModel);
        QCOMPARE(
            viewModel.player()->videoOutput(), second->findChild<QVideoWidget*>(QStringLiteral("video")));
        second.reset();
        // Destroying the newest column clears the output to null rather than handing it back to
        // the first. Playback still starts with no output set.
        QCOMPARE(viewModel.player()->videoOutput(), nullptr);
        viewModel.playVideo(m_movie);
        QVERIFY(waitForState(viewModel.player(), QMediaPlayer::PlayingState));
        viewModel.reset();
    }

    void timeTexts_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("text");
        // The time text is mm:ss until an hour, and h:mm:ss from an hour on.
        QTest::newRow("start") << qint64(0) << "00:00";
        // Partial seconds are cut off, so 999 ms still reads 00:00.
        QTest::newRow("below a second") << qint64(999) << "00:00";
        QTest::newRow("a minute and a second") << qint64(61'000) << "01:01";
        // 3'599'999 ms is 3599 whole seconds, which is 59 minutes and 59 seconds.
        QTest::newRow("just below an hour") << qint64(3'599'999) << "59:59";
        QTest::newRow("an hour") << qint64(3'600'000) << "1:00:00";
        // A negative, unknown duration reads as zero.
        QTest::newRow("unknown") << qint64(-1) << "00:00";
    }
    void timeTexts()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, text);
        QCOMPARE(PlayerView::timeText(milliseconds), text);
    }
};

// QTEST_MAIN creates the QApplication and runs the private slots in order.
QTEST_MAIN(TestPlayerView)
#include "TestPlayerView.moc"
