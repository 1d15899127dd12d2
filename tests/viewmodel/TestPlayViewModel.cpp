// The editing screen's player: playing a rough cut (again from its start when asked twice),
// resetting, what is not played (a movie that is gone, a file that is no movie, one that names
// other files), which of two quick asks wins, and what a media file that does not play leaves
// behind.
#include "library/Logger.h"
#include "support/LogLines.h"
#include "support/MediaFixtures.h"
#include "support/OpenWatch.h"
#include "support/ReferringFiles.h"
#include "viewmodel/edit/PlayViewModel.h"

#include <QDir>
#include <QFile>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QtEndian>
#include <atomic>
#include <thread>

class TestPlayViewModel : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QThreadPool m_reads;

private slots:
    void playsAndStartsOverAndResets()
    {
        const QString movie = m_dir.filePath(QStringLiteral("zelo_20260601120000.mov"));
        QVERIFY(MediaFixtures::makeVideo(movie, { .size = QSize(160, 96), .seconds = 3.0 }));
        Logger logger(Logger::LogType::biz, m_dir.path());
        PlayViewModel vm(logger, m_reads);
        QMediaPlayer* const player = vm.player();
        QSignalSpy changes(&vm, &PlayViewModel::currentItemChanged);

        vm.reset(); // an empty player: only the announcement
        QCOMPARE(changes.size(), 1);
        QVERIFY(!vm.currentItem());
        QCOMPARE(player->source(), QUrl());

        vm.playVideo(movie);
        QTRY_VERIFY_WITH_TIMEOUT(vm.currentItem(), 30'000); // once the movie has opened
        QCOMPARE(changes.size(), 2);
        QCOMPARE(vm.player(), player);
        QCOMPARE(vm.currentItem()->path, movie);
        QCOMPARE(vm.currentItem()->fileName, QStringLiteral("zelo_20260601120000.mov"));
        QCOMPARE(vm.currentItem()->type, MediaType::video);
        QCOMPARE(player->source(), QUrl::fromLocalFile(movie));
        QTRY_COMPARE_WITH_TIMEOUT(player->playbackState(), QMediaPlayer::PlayingState, 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 500, 30'000);

        const QUuid firstId = vm.currentItem()->id;
        const qint64 reached = player->position();
        vm.playVideo(movie);
        QTRY_VERIFY_WITH_TIMEOUT(vm.currentItem()->id != firstId, 30'000);
        QTRY_COMPARE_WITH_TIMEOUT(player->playbackState(), QMediaPlayer::PlayingState, 30'000);
        QVERIFY2(player->position() < reached, qPrintable(QString::number(player->position())));

        vm.reset();
        QVERIFY(!vm.currentItem());
        QCOMPARE(player->playbackState(), QMediaPlayer::StoppedState);
        QCOMPARE(player->source(), QUrl());
        QCOMPARE(changes.size(), 4);
        QVERIFY(LogLines::read(logger).isEmpty());
    }

    // What is not a movie, or names other files, is not played: the player is left empty and
    // stopped, also after another movie was playing, and the cause goes to the log. The player's
    // own demuxers never see it, so they open nothing it names.
    void whatIsNoMovieLeavesThePlayerEmpty_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cause");
        QTest::newRow("missing") << "moved-away.mov"
                                 << "No such file or directory";
        QTest::newRow("a folder") << "folder.mov"
                                  << "Is a directory";
        QTest::newRow("a named pipe") << "pipe.mov"
                                      << "not a regular file";
        QTest::newRow("no media file") << "not-a-movie.mov"
                                       << "Invalid data found when processing input";
        QTest::newRow("an HLS playlist") << "hls.mov"
                                         << "not a movie: Apple HTTP Live Streaming";
        QTest::newRow("a DASH manifest") << "dash.mp4"
                                         << "not a movie: Dynamic Adaptive Streaming over HTTP";
    }
    void whatIsNoMovieLeavesThePlayerEmpty()
    {
        QFETCH(QString, name);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        const QString movie = dir.filePath(QStringLiteral("cut.mov"));
        const QString neighbour = dir.filePath(QStringLiteral("private.mp4"));
        QVERIFY(MediaFixtures::makeVideo(movie, { .size = QSize(96, 160), .seconds = 3.0 }));
        QVERIFY(MediaFixtures::makeVideo(neighbour, { .size = QSize(96, 160), .seconds = 3.0 }));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.mov")));
        QVERIFY(MediaFixtures::makePipe(dir.filePath(QStringLiteral("pipe.mov"))));
        QVERIFY(MediaFixtures::writeFile(dir.filePath(QStringLiteral("not-a-movie.mov")), "not a movie"));
        QVERIFY(MediaFixtures::writeFile(
            dir.filePath(QStringLiteral("hls.mov")), ReferringFiles::hlsPlaylist(neighbour)));
        QVERIFY(MediaFixtures::writeFile(dir.filePath(QStringLiteral("dash.mp4")),
            ReferringFiles::dashManifest(QStringLiteral("private.mp4"))));
        // Should the pipe be opened after all, it is let go rather than hold the test for ever.
        std::atomic<bool> done = false;
        std::thread release([&] {
            for (int i = 0; i < 2000 && !done; ++i)
                QThread::msleep(10);
            while (!done) {
                MediaFixtures::releasePipe(dir.filePath(QStringLiteral("pipe.mov")));
                QThread::msleep(10);
            }
        });
        auto joined = qScopeGuard([&] {
            done = true;
            release.join();
        });

        Logger logger(Logger::LogType::biz, dir.path());
        PlayViewModel vm(logger, m_reads);
        QMediaPlayer* const player = vm.player();
        vm.playVideo(movie);
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 500, 30'000);

        OpenWatch watch(neighbour);
        QVERIFY(watch.isWatching());
        const QString refused = dir.filePath(name);
        vm.playVideo(refused);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.currentItem(), 30'000);
        QCOMPARE(player->source(), QUrl());
        QCOMPARE(player->playbackState(), QMediaPlayer::StoppedState);
        QTRY_COMPARE_WITH_TIMEOUT(player->position(), qint64(0), 30'000);
        QCOMPARE(player->duration(), qint64(0));
        QCOMPARE(LogLines::read(logger),
            QStringList {
                QStringLiteral("ERROR PLAYER play video fail! ") + refused + QStringLiteral(": ") + cause });
        // Nothing was left to open the file later.
        QTest::qWait(300);
        QVERIFY(!vm.currentItem());
        QCOMPARE(watch.opens(), 0);
    }

    // Of two asks in quick succession the later one plays, whichever movie opens first; a reset
    // meanwhile leaves the player empty.
    void theLastAskWins()
    {
        Logger logger(Logger::LogType::biz, m_dir.path());
        const QString first = m_dir.filePath(QStringLiteral("first.mov"));
        const QString second = m_dir.filePath(QStringLiteral("second.mov"));
        QVERIFY(MediaFixtures::makeVideo(first, { .size = QSize(64, 48), .seconds = 1.0 }));
        QVERIFY(MediaFixtures::makeVideo(second, { .size = QSize(64, 48), .seconds = 1.0 }));
        PlayViewModel vm(logger, m_reads);
        QSignalSpy changes(&vm, &PlayViewModel::currentItemChanged);

        vm.playVideo(first);
        vm.playVideo(second);
        QTRY_VERIFY_WITH_TIMEOUT(vm.currentItem(), 30'000);
        m_reads.waitForDone();
        QTest::qWait(50);
        QCOMPARE(vm.currentItem()->path, second);
        QCOMPARE(vm.player()->source(), QUrl::fromLocalFile(second));
        QCOMPARE(changes.size(), 1);

        vm.playVideo(first);
        vm.reset();
        m_reads.waitForDone();
        QTest::qWait(50);
        QVERIFY(!vm.currentItem());
        QCOMPARE(vm.player()->source(), QUrl());
        QVERIFY(LogLines::read(logger).isEmpty());
    }

    // A media file the player cannot play (an MP4 whose picture data was blanked) is loaded like
    // any other; its playback error is logged.
    void aMediaFileThatDoesNotPlayIsTakenAndLogged()
    {
        Logger logger(Logger::LogType::biz, m_dir.path());
        PlayViewModel vm(logger, m_reads);
        const QString blank = m_dir.filePath(QStringLiteral("blank.mp4"));
        QVERIFY(MediaFixtures::makeVideo(blank, { .size = QSize(64, 48), .seconds = 0.5 }));
        QFile file(blank);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const qsizetype data = bytes.indexOf("mdat");
        QVERIFY(data >= 4);
        const qsizetype end = data - 4 + qFromBigEndian<quint32>(bytes.constData() + data - 4);
        QVERIFY(end <= bytes.size());
        for (qsizetype i = data + 4; i < end; ++i)
            bytes[i] = 0;
        QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
        file.close();

        vm.playVideo(blank);
        QTRY_VERIFY_WITH_TIMEOUT(vm.currentItem(), 30'000);
        QCOMPARE(vm.player()->source(), QUrl::fromLocalFile(blank));
        QTRY_VERIFY_WITH_TIMEOUT(!LogLines::read(logger).isEmpty(), 30'000);
        const QString line = LogLines::read(logger).first();
        QVERIFY2(line.startsWith(QStringLiteral("ERROR PLAYER play video fail! ") + blank), qPrintable(line));
    }
};

QTEST_MAIN(TestPlayViewModel)
#include "TestPlayViewModel.moc"
