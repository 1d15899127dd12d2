// The composer end to end against the stand-in server, with the real fitting worker: a first cut
// in the order the planning service chose, then revisions of it from typed wishes.
#include "client/MemorySecretStore.h"
#include "client/NetworkClient.h"
#include "client/SessionManager.h"
#include "client/narvo/NarvoClient.h"
#include "client/zelo/ProjectClient.h"
#include "library/Logger.h"
#include "media/budget/MediaPool.h"
#include "media/read/FrameGrabber.h"
#include "service/edit/Rehearsal.h"
#include "service/edit/fit/Fit.h"
#include "support/CutSteps.h"
#include "support/FittedClips.h"
#include "support/MediaFixtures.h"
#include "support/StandinClients.h"
#include "support/TaskRunner.h"

#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The colour in the middle of each 0.7 s photo clip of the cut's movie, as marker numbers.
QList<int> markers(const RehearsalItem& cut)
{
    FrameGrabber grabber(cut.finVideo.toLocalFile());
    QList<int> found;
    for (qsizetype i = 0; i < cut.fitSteps.size(); ++i) {
        const QColor colour = grabber.grab(0.7 * i + 0.35, QSize(54, 96)).pixelColor(27, 48);
        int marker = 0;
        while (marker < 6 && !MediaFixtures::near(colour, MediaFixtures::markerColour(marker)))
            ++marker;
        found << marker;
    }
    return found;
}
} // namespace

class TestRehearsalStandin : public QObject {
    Q_OBJECT
private slots:
    void plansAndRevisesWithTheStandin()
    {
        StandinClients f;
        f.server.signIn(f.session);
        ProjectClient projects(f.api);
        const QString projId = TaskRunner::run(projects.createProject("dev", "06-01"));

        Logger logger(Logger::LogType::biz, f.dir.path());
        MediaPool media;
        Fit fit(media, f.dir.filePath("Documents"), logger);
        QDateTime now(QDate(2025, 6, 1), QTime(9, 0, 0));
        Rehearsal rehearsal(media, f.narvo, fit, f.dir.filePath("Movies"), logger, [&now] { return now; });

        // The stand-in orders a first plan by the frames' descriptions.
        QList<ClipItem> clips;
        const QStringList descriptions { "c 海边", "a 日出", "b 街道" };
        for (int k = 0; k < 3; ++k) {
            const QString photo = f.dir.filePath(QStringLiteral("photo%1.png").arg(k));
            QVERIFY(FittedClips::makeFlatPhoto(photo, QSize(90, 160), MediaFixtures::markerColour(k + 2)));
            ClipItem clip(MediaItem::fromUrl(QUrl::fromLocalFile(photo)));
            clip.smplItems.append(SmplItem(projId, QUrl::fromLocalFile(photo),
                QUrl::fromLocalFile(photo + ".jpg"), 0.0, 0, projId + "/photo.jpg", descriptions[k]));
            clips.append(clip);
        }
        const RehearsalItem cut = TaskRunner::run(rehearsal.process("ZELO_GUEST", projId, clips));
        QCOMPARE(CutSteps::seqIds(cut), (QStringList { "RID-002", "RID-003", "RID-001" }));
        QCOMPARE(markers(cut), (QList<int> { 3, 4, 2 }));
        QVERIFY(QFileInfo(cut.fitSteps[0].fitItem.fitURL.toLocalFile())
                    .path()
                    .startsWith(f.dir.filePath("Documents/ZELO_GUEST/")));

        // A wish reverses the order; one for a shorter cut also drops the last clip.
        now = now.addSecs(60);
        const RehearsalItem reversed
            = TaskRunner::run(rehearsal.botUpdate(cut, "ZELO_GUEST", projId, "换个顺序"));
        QCOMPARE(CutSteps::seqIds(reversed), (QStringList { "RID-001", "RID-003", "RID-002" }));
        QCOMPARE(markers(reversed), (QList<int> { 2, 4, 3 }));
        QVERIFY(reversed.finVideo != cut.finVideo);
        QVERIFY(QFileInfo::exists(cut.finVideo.toLocalFile()));

        const RehearsalItem shorter
            = TaskRunner::run(rehearsal.botUpdate(reversed, "ZELO_GUEST", projId, "再短一点"));
        QCOMPARE(CutSteps::seqIds(shorter), (QStringList { "RID-002", "RID-003" }));
        QCOMPARE(markers(shorter), (QList<int> { 3, 4 }));
        QCOMPARE(shorter.title, cut.title);
    }
};

QTEST_GUILESS_MAIN(TestRehearsalStandin)
#include "TestRehearsalStandin.moc"
