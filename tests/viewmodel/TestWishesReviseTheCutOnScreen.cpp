// A wish revises the cut on screen, also after a run that ended without its card once the
// planning service had its plan request: the service then holds that run's list, not the cut's.
// The session runs against the stand-in server, whose planning service keeps the last plan it
// answered per project and reverses it for a wish; the composer's planning goes through a proxy
// that can keep a reply from the app.
#include "client/NetworkClient.h"
#include "client/narvo/NarvoClient.h"
#include "client/zelo/ProjectClient.h"
#include "library/Logger.h"
#include "media/budget/MediaPool.h"
#include "service/edit/Rehearsal.h"
#include "service/edit/fit/Fit.h"
#include "service/edit/sample/Sample.h"
#include "support/CutSteps.h"
#include "support/CuttingProxy.h"
#include "support/EditViewModels.h"
#include "support/FileSizeLimit.h"
#include "support/LogLines.h"
#include "support/MediaFixtures.h"
#include "support/ScopedPace.h"
#include "support/StandinClients.h"
#include "support/TaskRunner.h"
#include "viewmodel/edit/EditViewModel.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

namespace {
const QString APOLOGY = QStringLiteral("非常抱歉，好像发生了点问题，请稍后重试一下～");

// The composer's planning client: once the service has answered the next first plan, `afterPlan`
// may change the reply or throw in its place.
class HookedPlanner : public NarvoClient {
public:
    using NarvoClient::NarvoClient;
    std::function<void(ChatResponse&)> afterPlan;

    QCoro::Task<ChatResponse> genSteps(QString projId, QString text, Cancellation cancellation = {}) override
    {
        ChatResponse reply = co_await NarvoClient::genSteps(projId, text, cancellation);
        if (afterPlan)
            std::exchange(afterPlan, {})(reply);
        co_return reply;
    }
};

// The real fitting worker; `afterFit` hears of the next batch's clips once they are written.
class HookedFit : public Fit {
public:
    using Fit::Fit;
    std::function<void(const Result&)> afterFit;

    QCoro::Task<Result> batchFit(
        QString userId, QString projId, QList<MediaItem> items, Cancellation cancellation = {}) override
    {
        Result fitted = co_await Fit::batchFit(userId, projId, items, cancellation);
        if (afterFit)
            std::exchange(afterFit, {})(fitted);
        co_return fitted;
    }
};

// An editing session over the stand-in, a user signed in and a project open; the composer plans
// through the proxy, which cuts no reply until told.
struct Session : StandinClients {
    QString documents = dir.filePath(QStringLiteral("Documents"));
    Logger logger { Logger::LogType::biz, documents };
    MediaPool media;
    Sample sample { media, oss, narvo, documents, logger };
    CuttingProxy proxy { static_cast<quint16>(QUrl(server.baseUrl()).port()),
        QStringLiteral("/api/v0/narvo/rehearsalStep") };
    NetworkClient planApi { proxy.baseUrl(), session };
    HookedPlanner planner { planApi };
    HookedFit fit { media, documents, logger };
    Rehearsal rehearsal { media, planner, fit, dir.filePath(QStringLiteral("Videos")), logger,
        [] { return QDateTime::currentDateTime(); } };
    EditViewModels models { session, sample, rehearsal, logger };
    EditViewModel& edit = models.edit;
    ScopedPace pace { 0.05 };

    Session()
    {
        server.signIn(session);
        ProjectClient projects(api);
        models.project.openProject(
            TaskRunner::run(projects.createProject(QStringLiteral("dev"), QStringLiteral("06-01"))));
    }
};

// Runs an addition or a wish to its end and waits for its last message to be revealed.
void add(EditViewModel& edit, const QString& path)
{
    TaskRunner::run(edit.addMediaItemsTask({ QUrl::fromLocalFile(path) }));
    QTRY_VERIFY_WITH_TIMEOUT(!edit.isRevealing(), 30'000);
}
void add(EditViewModel& edit, const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    TaskRunner::run(edit.addMediaItemsTask(urls));
    QTRY_VERIFY_WITH_TIMEOUT(!edit.isRevealing(), 30'000);
}
void wish(EditViewModel& edit, const QString& text)
{
    edit.setInputText(text);
    TaskRunner::run(edit.submitTextTask());
    QTRY_VERIFY_WITH_TIMEOUT(!edit.isRevealing(), 30'000);
}

QStringList sources(const RehearsalItem& cut)
{
    QStringList paths;
    for (const FitStep& step : cut.fitSteps)
        paths << step.fitItem.originURL.toLocalFile();
    return paths;
}

int frames(const QUrl& movie)
{
    const QJsonObject probe = MediaFixtures::probe(movie.toLocalFile());
    return MediaFixtures::stream(probe, "video").value("nb_read_packets").toString().toInt();
}

template <typename T> QList<T> reversed(QList<T> list)
{
    std::reverse(list.begin(), list.end());
    return list;
}
} // namespace

class TestWishesReviseTheCutOnScreen : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_media;
    QStringList m_photos;

private slots:
    void initTestCase()
    {
        // Noise, so that a clip is far larger than the logs beside it.
        for (int k = 0; k < 3; ++k) {
            const QString photo = m_media.filePath(QStringLiteral("photo%1.png").arg(k));
            QVERIFY(
                MediaFixtures::writeFile(photo, MediaFixtures::noisyPhoto(QSize(320 + 8 * k, 400), "png")));
            m_photos << photo;
        }
    }

    // A two-photo cut is on screen; then a run ends with the apology after the planning service
    // answered its plan, and the cut stays. The next wish ("reverse": the stand-in reverses the
    // list it holds) must give the cut's own two clips, reversed.
    void aWishAfterARunWithoutItsCardRevisesTheCutOnScreen_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("an addition's plan reply lost") << "reply lost";
        QTest::newRow("an addition none of whose clips can be fitted") << "no fit";
        QTest::newRow("an addition whose movie cannot be written") << "join fails";
        QTest::newRow("an addition's plan naming no clip it was sent") << "unknown ids";
        QTest::newRow("a wish whose movie cannot be written") << "wish fails";
    }
    void aWishAfterARunWithoutItsCardRevisesTheCutOnScreen()
    {
        QFETCH(QString, fault);
        Session s;
        add(s.edit, { m_photos[0], m_photos[1] });
        QCOMPARE(s.edit.messages().last().type(), MessageType::finVideo);
        const RehearsalItem onScreen = *s.edit.currentRehearsal();
        QCOMPARE(onScreen.fitSteps.size(), 2);

        // The failing run's own copy of a photo, which it may lose.
        QTemporaryDir own;
        const QString added = own.filePath(QStringLiteral("added.png"));
        QVERIFY(QFile::copy(m_photos[2], added));
        // A full disk from the moment the clips are fitted: the movie cannot be written whole.
        std::optional<FileSizeLimit> fullDisk;
        qint64 limit = 0;
        const auto fillDiskAfterFit = [&s, &fullDisk, &limit] {
            s.fit.afterFit = [&fullDisk, &limit](const Fit::Result& fitted) {
                limit = std::numeric_limits<qint64>::max();
                for (const std::optional<FitItem>& clip : fitted) {
                    if (clip)
                        limit = std::min(limit, QFileInfo(clip->fitURL.toLocalFile()).size() / 2);
                }
                fullDisk.emplace(static_cast<rlim_t>(limit));
            };
        };
        if (fault == "reply lost") {
            s.proxy.setCutting(true);
        } else if (fault == "no fit") {
            s.planner.afterPlan = [added](ChatResponse&) { QFile::remove(added); };
        } else if (fault == "join fails") {
            fillDiskAfterFit();
        } else if (fault == "unknown ids") {
            s.planner.afterPlan = [](ChatResponse& reply) { reply.content = QStringLiteral("RID-999"); };
        }
        if (fault == "wish fails") {
            fillDiskAfterFit();
            wish(s.edit, QStringLiteral("reverse"));
        } else {
            add(s.edit, added);
        }
        fullDisk.reset();
        s.proxy.setCutting(false);
        QCOMPARE(s.edit.messages().last().content(), APOLOGY);
        QCOMPARE(s.edit.currentRehearsal()->finVideo, onScreen.finVideo);
        if (fault == "reply lost")
            QVERIFY(s.proxy.cuts() >= 1);
        // The log kept every line: only the movie met the full disk.
        if (limit > 0)
            QVERIFY(QFileInfo(s.logger.filePath()).size() < limit);

        wish(s.edit, QStringLiteral("reverse"));
        QCOMPARE(s.edit.messages().last().type(), MessageType::finVideo);
        const RehearsalItem revised = *s.edit.currentRehearsal();
        QCOMPARE(CutSteps::seqIds(revised), reversed(CutSteps::seqIds(onScreen)));
        QCOMPARE(sources(revised), reversed(sources(onScreen)));
        QCOMPARE(*s.edit.messages().last().videoPath(), revised.finVideo.toLocalFile());
        QCOMPARE(frames(revised.finVideo), 42); // two clips of 0.7 s
        // The service was sent the cut's own list again before the wish.
        QCOMPARE(LogLines::read(s.logger).filter("重新发送当前粗剪的素材列表"),
            QStringList { QStringLiteral("INFO REHEARSAL 重新发送当前粗剪的素材列表: 2个") });
    }
};

QTEST_GUILESS_MAIN(TestWishesReviseTheCutOnScreen)
#include "TestWishesReviseTheCutOnScreen.moc"
