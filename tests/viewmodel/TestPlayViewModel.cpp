// The editing screen's player: playing a rough cut (again from its start when asked twice),
// resetting, a movie that is gone, and what a file that does not play leaves behind.
#include "library/Logger.h"
#include "support/LogLines.h"
#include "support/MediaFixtures.h"
#include "viewmodel/edit/PlayViewModel.h"

#include <QDir>
#include <QFile>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestPlayViewModel : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    void playsAndStartsOverAndResets()
    {
        const QString movie = m_dir.filePath(QStringLiteral("zelo_20260601120000.mov"));
        QVERIFY(MediaFixtures::makeVideo(movie, { .size = QSize(160, 96), .seconds = 3.0 }));
        Logger logger(Logger::LogType::biz, m_dir.path());
        PlayViewModel vm(logger);
        QMediaPlayer* const player = vm.player();
        QSignalSpy changes(&vm, &PlayViewModel::currentItemChanged);

        vm.reset(); // an empty player: only the announcement
        QCOMPARE(changes.size(), 1);
        QVERIFY(!vm.currentItem());
        QCOMPARE(player->source(), QUrl());

        vm.playVideo(movie);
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
        QVERIFY(vm.currentItem()->id != firstId);
        QTRY_COMPARE_WITH_TIMEOUT(player->playbackState(), QMediaPlayer::PlayingState, 30'000);
        QVERIFY2(player->position() < reached, qPrintable(QString::number(player->position())));

        vm.reset();
        QVERIFY(!vm.currentItem());
        QCOMPARE(player->playbackState(), QMediaPlayer::StoppedState);
        QCOMPARE(player->source(), QUrl());
        QCOMPARE(changes.size(), 4);
        QVERIFY(LogLines::read(logger).isEmpty());
    }

    // A movie that is gone is not played: the player is left empty and stopped, and the cause
    // goes to the log, also after another movie was playing.
    void aMovieThatIsGoneLeavesThePlayerEmpty_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cause");
        QTest::newRow("missing") << "moved-away.mov"
                                 << "No such file or directory";
        QTest::newRow("a folder") << "folder.mov"
                                  << "Is a directory";
    }
    void aMovieThatIsGoneLeavesThePlayerEmpty()
    {
        QFETCH(QString, name);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.mov")));
        const QString movie = dir.filePath(QStringLiteral("cut.mov"));
        QVERIFY(MediaFixtures::makeVideo(movie, { .size = QSize(96, 160), .seconds = 3.0 }));
        Logger logger(Logger::LogType::biz, dir.path());
        PlayViewModel vm(logger);
        QMediaPlayer* const player = vm.player();
        vm.playVideo(movie);
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 500, 30'000);

        QSignalSpy changes(&vm, &PlayViewModel::currentItemChanged);
        const QString gone = dir.filePath(name);
        vm.playVideo(gone);
        QVERIFY(!vm.currentItem());
        QCOMPARE(changes.size(), 1);
        QCOMPARE(player->source(), QUrl());
        QCOMPARE(player->playbackState(), QMediaPlayer::StoppedState);
        QTRY_COMPARE_WITH_TIMEOUT(player->position(), qint64(0), 30'000);
        QCOMPARE(player->duration(), qint64(0));
        QCOMPARE(LogLines::read(logger),
            QStringList {
                QStringLiteral("ERROR PLAYER play video fail! ") + gone + QStringLiteral(": ") + cause });
    }

    // A file that opens but is no movie is loaded like any other; its playback error is logged.
    void aFileThatDoesNotPlayIsTakenAndLogged()
    {
        Logger logger(Logger::LogType::biz, m_dir.path());
        PlayViewModel vm(logger);
        const QString photo = m_dir.filePath(QStringLiteral("not-a-movie.JPG"));
        QFile file(photo);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a picture") == 13);
        file.close();
        vm.playVideo(photo);
        QCOMPARE(vm.currentItem()->type, MediaType::image);
        QCOMPARE(vm.player()->source(), QUrl::fromLocalFile(photo));
        QTRY_VERIFY_WITH_TIMEOUT(!LogLines::read(logger).isEmpty(), 30'000);
        const QString line = LogLines::read(logger).first();
        QVERIFY2(line.startsWith(QStringLiteral("ERROR PLAYER play video fail! ") + photo), qPrintable(line));
    }
};

QTEST_MAIN(TestPlayViewModel)
#include "TestPlayViewModel.moc"
