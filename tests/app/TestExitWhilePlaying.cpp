// The app ends with the player still playing a movie: the owner and its view models go before the
// application object, and that must end cleanly, not in a crash at exit.
#include "support/MediaFixtures.h"
#include "support/TestOwner.h"
#include "viewmodel/edit/PlayViewModel.h"

#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QTest>

class TestExitWhilePlaying : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Goes with the test object, before the application, as the app's quit ends it.
    TestOwner m_owner;

private slots:
    void playsUntilTheAppEnds()
    {
        const QString movie = m_dir.filePath(QStringLiteral("movie.mp4"));
        QVERIFY(MediaFixtures::makeVideo(movie, { .size = QSize(160, 96), .seconds = 10.0 }));
        PlayViewModel& player = m_owner.owner.viewModels().playViewModel();
        player.playVideo(movie);
        QTRY_COMPARE_WITH_TIMEOUT(player.player()->playbackState(), QMediaPlayer::PlayingState, 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(player.player()->position() >= 300, 30'000);
    }
};

QTEST_MAIN(TestExitWhilePlaying)
#include "TestExitWhilePlaying.moc"
