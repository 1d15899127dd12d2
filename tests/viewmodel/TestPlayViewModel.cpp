// The editing screen's player: playing a rough cut (again from its start when asked twice),
// resetting, and what a file that cannot be played leaves behind.
#include "library/Logger.h"
#include "support/LogLines.h"
#include "support/MediaFixtures.h"
#include "viewmodel/edit/PlayViewModel.h"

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
        PlayViewModel vm(&logger);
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

    void anUnplayableFileIsTakenAndLogged()
    {
        Logger logger(Logger::LogType::biz, m_dir.path());
        PlayViewModel vm(&logger);
        const QString photo = m_dir.filePath(QStringLiteral("missing.JPG"));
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
