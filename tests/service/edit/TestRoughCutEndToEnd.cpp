// The whole road of a rough cut against the stand-in server: media files are sampled, uploaded
// and described, a first cut is planned, fitted and rendered into a playable movie, and a typed
// wish gives a second, different movie.
#include "client/MemorySecretStore.h"
#include "client/NetworkClient.h"
#include "client/SessionManager.h"
#include "client/narvo/NarvoClient.h"
#include "client/zelo/OssClient.h"
#include "client/zelo/ProjectClient.h"
#include "library/Logger.h"
#include "media/budget/MediaPool.h"
#include "media/read/FrameGrabber.h"
#include "service/edit/Rehearsal.h"
#include "service/edit/fit/Fit.h"
#include "service/edit/sample/Sample.h"
#include "support/CutSteps.h"
#include "support/FittedClips.h"
#include "support/MediaFixtures.h"
#include "support/StandinClients.h"
#include "support/TaskRunner.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestRoughCutEndToEnd : public QObject {
    Q_OBJECT
private:
    // Keyed by each source's local path, which is the form checkMovie gets from a fit step's
    // originURL; filled before sampling so every clip has a colour to match.
    QHash<QString, QColor> m_colours; // each source's colour at the start of its clip

    // The movie plays: one H.264 picture at 30 fps without sound, each clip in turn, in the
    // colour of its source.
    void checkMovie(const RehearsalItem& cut)
    {
        // Everything below reads the rendered file itself, not the steps' claims about it.
        const QString path = cut.finVideo.toLocalFile();
        const QJsonObject probe = MediaFixtures::probe(path);
        const QJsonObject video = MediaFixtures::stream(probe, "video");
        QCOMPARE(video.value("codec_name").toString(), QStringLiteral("h264"));
        QCOMPARE(video.value("r_frame_rate").toString(), QStringLiteral("30/1"));
        // The park video is made with sound, so this also checks that the rendered movie drops it.
        QVERIFY(MediaFixtures::stream(probe, "audio").isEmpty());
        FrameGrabber grabber(path);
        QCOMPARE(grabber.displaySize(), QSize(1080, 1920));
        double start = 0.0;
        // start is the running sum of the fitted clips' lengths, so each clip is checked 0.3 s
        // after it should begin; with fitted lengths of 2.0 and 0.7, the photos are checked at 2.3
        // s and 3.0 s.
        for (const FitStep& step : cut.fitSteps) {
            // The grab is scaled to a tenth of 1080 × 1920, so (54, 96) is the centre pixel.
            const QColor shown = grabber.grab(start + 0.3, QSize(108, 192)).pixelColor(54, 96);
            QVERIFY2(MediaFixtures::near(shown, m_colours.value(step.fitItem.originURL.toLocalFile())),
                qPrintable(step.fitItem.originURL.fileName()));
            // Each fitted clip is opened for its own length, because the next clip's start in the
            // movie depends on it.
            start += FrameGrabber(step.fitItem.fitURL.toLocalFile()).duration();
        }
        // The whole movie must last as long as its clips together, within 0.05 s, so no clip is
        // dropped, repeated or padded.
        QVERIFY(qAbs(grabber.duration() - start) < 0.05);
    }

private slots:
    void samplesPlansRendersAndRevises()
    {
        StandinClients f;
        const LoginResponse user = f.server.signIn(f.session);
        ProjectClient projects(f.api);
        const QString projId = TaskRunner::run(projects.createProject("dev", "06-01"));

        const QString documents = f.dir.filePath("Documents");
        const QString movies = f.dir.filePath("Videos");
        Logger logger(Logger::LogType::biz, documents);
        MediaPool media;
        Sample sample(media, f.oss, f.narvo, documents, logger);
        Fit fit(media, documents, logger);
        // The clock is captured by reference, so moving now later changes what Rehearsal sees as
        // the current time.
        QDateTime now = QDateTime::currentDateTime();
        Rehearsal rehearsal(media, f.narvo, fit, movies, logger, [&now] { return now; });

        const QString video = f.dir.filePath("park.mp4");
        QVERIFY(MediaFixtures::makeVideo(video, { .size = QSize(160, 96), .seconds = 2.0, .sound = true }));
        m_colours.insert(video, MediaFixtures::markerColour(0));
        QList<ClipItem> items { ClipItem(MediaItem::fromUrl(QUrl::fromLocalFile(video))) };
        // Markers 2 and 3 differ from the video's marker 0, so every clip can be told apart by
        // colour.
        for (int k : { 2, 3 }) {
            const QString photo = f.dir.filePath(QStringLiteral("photo%1.png").arg(k));
            QVERIFY(FittedClips::makeFlatPhoto(photo, QSize(300, 400), MediaFixtures::markerColour(k)));
            m_colours.insert(photo, MediaFixtures::markerColour(k));
            items.append(ClipItem(MediaItem::fromUrl(QUrl::fromLocalFile(photo))));
        }

        // Sampling hands the items back, and the planned cut works from these returned items, not
        // the originals.
        items = TaskRunner::run(sample.batchSample(user.userName, projId, items));
        const RehearsalItem cut = TaskRunner::run(rehearsal.process(user.userName, projId, items));
        // One sampling step and one fit step for each of the three sources.
        QCOMPARE(cut.smplSteps.size(), 3);
        QCOMPARE(cut.fitSteps.size(), 3);
        QVERIFY(QRegularExpression(R"(^zelo_\d{14}\.mov$)").match(cut.finVideo.fileName()).hasMatch());
        QCOMPARE(QFileInfo(cut.finVideo.toLocalFile()).path(), movies + "/ZeloX");
        checkMovie(cut);

        // Moved on one second so the revision's time-stamped name cannot equal the first movie's.
        now = now.addSecs(1);
        const RehearsalItem revised
            = TaskRunner::run(rehearsal.botUpdate(cut, user.userName, projId, "倒过来放"));
        // The wish asks for the cut to be played backwards, so the revision must have the first
        // cut's ids in reverse order.
        QStringList reversed = CutSteps::seqIds(cut);
        std::reverse(reversed.begin(), reversed.end());
        QCOMPARE(CutSteps::seqIds(revised), reversed);
        QVERIFY(revised.finVideo != cut.finVideo);
        // Revising writes a new movie and leaves the first one on disk.
        QVERIFY(QFileInfo::exists(cut.finVideo.toLocalFile()));
        checkMovie(revised);
    }
};

QTEST_GUILESS_MAIN(TestRoughCutEndToEnd)
#include "TestRoughCutEndToEnd.moc"
