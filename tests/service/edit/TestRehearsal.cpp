// The composer's planning exchange and revisions against a programmed HTTP server: the request
// text, reading replies into plans, fitting each chosen source once, clips in plan order, and
// what failures pass on.
#include "client/APIError.h"
#include "client/MemorySecretStore.h"
#include "client/NetworkClient.h"
#include "client/SessionManager.h"
#include "client/narvo/NarvoClient.h"
#include "library/DomainError.h"
#include "library/Logger.h"
#include "media/budget/MediaPool.h"
#include "media/read/FrameGrabber.h"
#include "service/edit/Rehearsal.h"
#include "service/edit/fit/Fit.h"
#include "support/CutSteps.h"
#include "support/FittedClips.h"
#include "support/LogLines.h"
#include "support/MediaFixtures.h"
#include "support/TaskRunner.h"
#include "support/TestHttpServer.h"
#include "support/TestSession.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

namespace {
const QString STEP_PATH = QStringLiteral("/api/v0/narvo/rehearsalStep");
const QDateTime TIME(QDate(2025, 1, 2), QTime(3, 4, 5));

// A fitting worker that hands out clips made beforehand, and records what it was asked to fit.
class FakeFit : public Fit {
public:
    FakeFit(MediaPool& media, const QString& documents, Logger& logger, QHash<QString, FitItem> clips)
        : Fit(media, documents, logger)
        , m_clips(std::move(clips))
    {
    }

    QCoro::Task<Result> batchFit(
        QString userId, QString projId, QList<MediaItem> items, Cancellation = {}) override
    {
        QStringList paths;
        Result result;
        for (const MediaItem& item : items) {
            paths << item.path;
            const auto clip = m_clips.constFind(item.path);
            result.insert(item.path, clip == m_clips.constEnd() ? std::nullopt : std::optional(*clip));
        }
        batches.append(paths);
        folders.append(userId + "/" + projId);
        if (onFit)
            onFit();
        co_return result;
    }

    QList<QStringList> batches;
    QStringList folders;
    // Called as each batch ends.
    std::function<void()> onFit;

private:
    QHash<QString, FitItem> m_clips;
};

// A composer over a real planning client, a fake fitting worker and a Movies folder of its own.
struct Composer : TestSession {
    explicit Composer(const QHash<QString, FitItem>& clips)
        : fit(media, dir.path(), logger, clips)
    {
    }

    TestHttpServer server;
    NetworkClient api { server.baseUrl(), session };
    NarvoClient narvo { api };
    Logger logger { Logger::LogType::biz, dir.path() };
    MediaPool media;
    FakeFit fit;
    QDateTime now = TIME;
    Rehearsal rehearsal { media, narvo, fit, dir.path(), logger, [this] { return now; } };

    // The planning service's next answer.
    void reply(const QString& content)
    {
        const QJsonObject data { { "content", content }, { "finish", true },
            { "usage",
                QJsonObject { { "promptTokens", 1 }, { "completionTokens", 1 }, { "totalTokens", 2 } } } };
        const QJsonObject envelope { { "requestId", "r" }, { "data", data } };
        server.enqueueReply(STEP_PATH, TestHttpServer::json(QJsonDocument(envelope).toJson()));
    }
    // The bodies the planning service received.
    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> bodies;
        for (const TestHttpServer::Request& request : server.requests(STEP_PATH))
            bodies.append(QJsonDocument::fromJson(request.body).object());
        return bodies;
    }
    QStringList lines() const { return LogLines::read(logger); }
    QStringList movies() const
    {
        return QDir(dir.filePath("ZeloX")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};

ClipItem clip(const QString& source, const QStringList& sublines)
{
    ClipItem item(MediaItem::fromUrl(QUrl::fromLocalFile(source)));
    for (const QString& subline : sublines)
        item.smplItems.append(SmplItem("P1", QUrl::fromLocalFile(source),
            QUrl::fromLocalFile(source + ".jpg"), 0.0, 0, "u/P1/x.jpg", subline));
    return item;
}

QStringList sources(const QList<FitStep>& steps)
{
    QStringList paths;
    for (const FitStep& step : steps)
        paths << step.fitItem.originURL.toLocalFile();
    return paths;
}

int frames(const QUrl& movie)
{
    const QJsonObject probe = MediaFixtures::probe(movie.toLocalFile());
    return MediaFixtures::stream(probe, "video").value("nb_read_packets").toString().toInt();
}

// The colour in the middle of each 0.7 s clip of a movie of photo clips.
QList<QColor> clipColours(const QUrl& movie, int clips)
{
    FrameGrabber grabber(movie.toLocalFile());
    QList<QColor> colours;
    for (int i = 0; i < clips; ++i)
        colours.append(grabber.grab(0.7 * i + 0.35, QSize(54, 96)).pixelColor(27, 48));
    return colours;
}

void expectError(
    const std::function<void()>& call, const QString& domain, int code, const QString& description)
{
    try {
        call();
        QFAIL("no error");
    } catch (const DomainError& error) {
        QCOMPARE(error.domain(), domain);
        QCOMPARE(error.code(), code);
        QCOMPARE(error.description(), description);
    }
}
} // namespace

class TestRehearsal : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_media;
    QHash<QString, FitItem> m_clips; // by source path
    QStringList m_photos; // three sources in colours 2, 3 and 4; a fourth without a clip

    QColor colour(int photo) const { return MediaFixtures::markerColour(photo + 2); }

    // The first cut of the three photos offered as RID-001 to RID-003 under `content`.
    RehearsalItem firstCut(Composer& c, const QString& content)
    {
        c.reply(content);
        return TaskRunner::run(c.rehearsal.process("user", "P1",
            { clip(m_photos[0], { "一" }), clip(m_photos[1], { "二" }), clip(m_photos[2], { "三" }) }));
    }

    void checkColours(const QUrl& movie, const QList<int>& photos)
    {
        const QList<QColor> colours = clipColours(movie, static_cast<int>(photos.size()));
        for (qsizetype i = 0; i < photos.size(); ++i)
            QVERIFY2(MediaFixtures::near(colours[i], colour(photos[i])), qPrintable(QString::number(i)));
    }

private slots:
    void initTestCase()
    {
        for (int k = 0; k < 4; ++k) {
            m_photos << m_media.filePath(QStringLiteral("photo%1.png").arg(k));
            QVERIFY(FittedClips::makeFlatPhoto(m_photos[k], QSize(90, 160), colour(k)));
        }
        m_clips = FittedClips::fit(m_media.filePath("documents"), m_photos.mid(0, 3));
        QCOMPARE(m_clips.size(), 3);
    }

    void numbersDescribedSamplesAndFollowsThePlan()
    {
        Composer c(m_clips);
        c.reply("RID-003,RID-001");
        const QList<ClipItem> clips { clip(m_photos[0], { "一个红色的画面", "" }), clip(m_photos[1], {}),
            clip(m_photos[2], { "描述, 带逗号" }), clip(m_photos[1], { "第三" }) };
        const RehearsalItem cut = TaskRunner::run(c.rehearsal.process("user", "P1", clips));

        QCOMPARE(c.requests().size(), 1);
        QCOMPARE(c.requests()[0],
            (QJsonObject { { "projId", "P1" },
                { "text", "RID-001 一个红色的画面\nRID-002 描述, 带逗号\nRID-003 第三\n" } }));
        // The movie follows the plan, not the order of the sources.
        QCOMPARE(CutSteps::seqIds(cut.smplSteps), (QStringList { "RID-003", "RID-001" }));
        QCOMPARE(cut.smplSteps[0].smplItem.subline, QStringLiteral("第三"));
        QCOMPARE(c.fit.batches, (QList<QStringList> { { m_photos[1], m_photos[0] } }));
        QCOMPARE(c.fit.folders, QStringList { "user/P1" });
        QCOMPARE(sources(cut.fitSteps), (QStringList { m_photos[1], m_photos[0] }));
        QCOMPARE(cut.fitSteps[0].seqId, QStringLiteral("RID-003"));
        checkColours(cut.finVideo, { 1, 0 });
        QCOMPARE(cut.finVideo, QUrl::fromLocalFile(c.dir.filePath("ZeloX/zelo_20250102030405.mov")));
        QCOMPARE(cut.title, "Rehearsal_" + QString::number(TIME.toSecsSinceEpoch()) + ".0");
        QCOMPARE(cut.narrative, QString());

        const QStringList lines = c.lines();
        QCOMPARE(lines.first(), QStringLiteral("INFO REHEARSAL 开始生成Rehearsal"));
        QCOMPARE(lines[1], QStringLiteral("INFO REHEARSAL RID-003,RID-001"));
        QCOMPARE(lines.last(), QStringLiteral("INFO REHEARSAL 生成成功Rehearsal"));

        // Numbers start again with every first cut and go past three digits.
        ClipItem big = clip(m_photos[2], {});
        for (int i = 1; i <= 1000; ++i)
            big.smplItems.append(clip(m_photos[2], { QStringLiteral("s%1").arg(i) }).smplItems);
        c.now = TIME.addMSecs(1500);
        c.reply("RID-1000");
        const RehearsalItem second = TaskRunner::run(c.rehearsal.process("user", "P1", { big }));
        const QString text = c.requests()[1].value("text").toString();
        QVERIFY(text.startsWith("RID-001 s1\nRID-002 s2\n"));
        QVERIFY(text.endsWith("RID-999 s999\nRID-1000 s1000\n"));
        QCOMPARE(second.smplSteps[0].smplItem.subline, QStringLiteral("s1000"));
        QCOMPARE(second.title, "Rehearsal_" + QString::number(TIME.toSecsSinceEpoch() + 1) + ".5");
        QCOMPARE(second.finVideo, QUrl::fromLocalFile(c.dir.filePath("ZeloX/zelo_20250102030406.mov")));

        // With nothing described there is nothing to plan: the service is not asked, nothing is fitted.
        c.reply("RID-001");
        const qsizetype batches = c.fit.batches.size();
        expectError(
            [&] {
                TaskRunner::run(
                    c.rehearsal.process("user", "P1", { clip(m_photos[0], { "" }), clip(m_photos[1], {}) }));
            },
            "RehearsalService", 12, "没有可规划的素材描述");
        QCOMPARE(c.requests().size(), 2);
        QCOMPARE(c.fit.batches.size(), batches);
    }

    // The plan text is one line per described clip: a line break inside a description (the
    // service may well write one) would read as a line of its own, so it is sent as a blank. The
    // description itself is kept as it came.
    void sendsEachDescriptionOnOneLine_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("line");
        QTest::newRow("line feed") << "多行\n描述"
                                   << "多行 描述";
        QTest::newRow("carriage return") << "多行\r描述"
                                         << "多行 描述";
        QTest::newRow("CR LF is one break") << "多行\r\n描述"
                                            << "多行 描述";
        QTest::newRow("line separator") << "多行\u2028描述"
                                        << "多行 描述";
        QTest::newRow("paragraph separator, next line, VT, FF") << "a\u2029b\u0085c\vd\fe"
                                                                << "a b c d e";
        QTest::newRow("information separators") << "a\x1c"
                                                   "b\x1d"
                                                   "c\x1e"
                                                   "d"
                                                << "a b c d";
        QTest::newRow("breaks in a row and at the ends") << "\n一\n\n二\r\n"
                                                         << " 一  二 ";
    }
    void sendsEachDescriptionOnOneLine()
    {
        QFETCH(QString, description);
        QFETCH(QString, line);
        Composer c(m_clips);
        c.reply("RID-001,RID-002");
        const RehearsalItem cut = TaskRunner::run(c.rehearsal.process(
            "user", "P1", { clip(m_photos[0], { description }), clip(m_photos[1], { "二" }) }));
        QCOMPARE(c.requests().size(), 1);
        QCOMPARE(c.requests()[0].value("text").toString(), "RID-001 " + line + "\nRID-002 二\n");
        QCOMPARE(cut.smplSteps[0].smplItem.subline, description);
    }

    void readsRepliesIntoPlans_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QList<int>>("plan"); // photos, in movie order
        QTest::newRow("reordered") << "RID-003,RID-001" << QList<int> { 2, 0 };
        QTest::newRow("white space around") << " RID-002,RID-001\n" << QList<int> { 1, 0 };
        QTest::newRow("blank after a comma") << "RID-001, RID-002" << QList<int> { 0, 1 };
        QTest::newRow("blanks round every id") << " RID-001 , RID-002 " << QList<int> { 0, 1 };
        QTest::newRow("other separators") << "\u2028RID-003\u3000,\tRID-002\r\n" << QList<int> { 2, 1 };
        QTest::newRow("empty pieces") << ",RID-001,,RID-002," << QList<int> { 0, 1 };
        QTest::newRow("unknown id dropped") << "RID-009,RID-002" << QList<int> { 1 };
        QTest::newRow("repeated id") << "RID-002,RID-002,RID-001" << QList<int> { 1, 1, 0 };
        QTest::newRow("case differs") << "rid-001" << QList<int> {};
        QTest::newRow("empty") << "" << QList<int> {};
        QTest::newRow("only commas and blanks") << " , ," << QList<int> {};
    }
    void readsRepliesIntoPlans()
    {
        QFETCH(QString, content);
        QFETCH(QList<int>, plan);
        Composer c(m_clips);
        if (plan.isEmpty()) {
            expectError([&] { firstCut(c, content); }, "RehearsalService", 11, "所有视频处理都失败了");
            QCOMPARE(c.movies(), QStringList {});
            return;
        }
        const RehearsalItem cut = firstCut(c, content);
        QStringList ids;
        QStringList paths;
        for (int photo : plan) {
            ids << QStringLiteral("RID-%1").arg(photo + 1, 3, 10, QLatin1Char('0'));
            paths << m_photos[photo];
        }
        QCOMPARE(CutSteps::seqIds(cut.smplSteps), ids);
        QCOMPARE(sources(cut.fitSteps), paths);
        // Each source is fitted once, however often the plan names it.
        QCOMPARE(c.fit.batches.size(), 1);
        QCOMPARE(c.fit.batches[0].size(), QSet<QString>(paths.begin(), paths.end()).size());
        QCOMPARE(frames(cut.finVideo), 21 * plan.size());
        checkColours(cut.finVideo, plan);
    }

    void passesOnAFailedPlanningRequest()
    {
        Composer c(m_clips);
        c.server.enqueueReply(STEP_PATH, TestHttpServer::json(R"({"requestId":"r","code":"QUOTA"})"));
        try {
            firstCut(c, "RID-001");
            QFAIL("no error");
        } catch (const APIError& error) {
            QCOMPARE(error.kind(), APIError::Kind::businessError);
        }
        QCOMPARE(c.fit.batches.size(), 0);
        QCOMPARE(c.movies(), QStringList {});
        const QStringList errors = c.lines().filter(QRegularExpression("^ERROR"));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith("ERROR REHEARSAL 生成粗剪计划失败: "), qPrintable(errors[0]));
    }

    void leavesOutSourcesThatCouldNotBeFitted()
    {
        Composer c(m_clips);
        c.reply("RID-001,RID-002,RID-003");
        const RehearsalItem cut = TaskRunner::run(c.rehearsal.process("user", "P1",
            { clip(m_photos[0], { "一" }), clip(m_photos[3], { "二" }), clip(m_photos[2], { "三" }) }));
        QCOMPARE(CutSteps::seqIds(cut.smplSteps), (QStringList { "RID-001", "RID-002", "RID-003" }));
        QCOMPARE(sources(cut.fitSteps), (QStringList { m_photos[0], m_photos[2] }));
        QCOMPARE(frames(cut.finVideo), 42);
        QCOMPARE(c.lines().filter(QRegularExpression("^ERROR")),
            QStringList { "ERROR REHEARSAL 跳过处理失败的视频: " + m_photos[3] });

        c.reply("RID-001");
        expectError(
            [&] { TaskRunner::run(c.rehearsal.process("user", "P1", { clip(m_photos[3], { "二" }) })); },
            "RehearsalService", 11, "所有视频处理都失败了");
    }

    void everyStepOfASourceGetsItsClip()
    {
        // Two samples of one video under two ids: fitted once, shown for each step.
        Composer c(m_clips);
        c.reply("RID-002,RID-003,RID-001");
        const RehearsalItem cut = TaskRunner::run(c.rehearsal.process(
            "user", "P1", { clip(m_photos[0], { "开头", "结尾" }), clip(m_photos[1], { "中间" }) }));
        QCOMPARE(c.fit.batches, (QList<QStringList> { { m_photos[0], m_photos[1] } }));
        QCOMPARE(sources(cut.fitSteps), (QStringList { m_photos[0], m_photos[1], m_photos[0] }));
        // The clip carries the id of the first step it was fitted for.
        QCOMPARE(cut.fitSteps[2].seqId, QStringLiteral("RID-002"));
        checkColours(cut.finVideo, { 0, 1, 0 });

        // A revision to the two steps of that source shows it twice.
        c.reply("RID-001,RID-002");
        const RehearsalItem revised
            = TaskRunner::run(c.rehearsal.botUpdate(cut, "user", "P1", "只要开头和结尾"));
        QCOMPARE(CutSteps::seqIds(revised.smplSteps), (QStringList { "RID-001", "RID-002" }));
        QCOMPARE(sources(revised.fitSteps), (QStringList { m_photos[0], m_photos[0] }));
        QCOMPARE(frames(revised.finVideo), 42);
    }

    void revisesFromTheCurrentPlan()
    {
        Composer c(m_clips);
        const RehearsalItem cut = firstCut(c, "RID-001,RID-002");
        c.reply("RID-003,RID-002,RID-001,RID-002");
        const RehearsalItem revised
            = TaskRunner::run(c.rehearsal.botUpdate(cut, "user", "P1", "倒过来, 第二段放两遍\n"));

        // The wish goes unchanged; a step the current plan left out cannot come back.
        QCOMPARE(c.requests()[1], (QJsonObject { { "projId", "P1" }, { "text", "倒过来, 第二段放两遍\n" } }));
        QCOMPARE(CutSteps::seqIds(revised.smplSteps), (QStringList { "RID-002", "RID-001", "RID-002" }));
        QCOMPARE(sources(revised.fitSteps), (QStringList { m_photos[1], m_photos[0], m_photos[1] }));
        checkColours(revised.finVideo, { 1, 0, 1 });
        QCOMPARE(revised.title, cut.title);
        QCOMPARE(revised.narrative, QString());
        // Rendered in the same second as the first cut, which it leaves in place.
        QCOMPARE(revised.finVideo, QUrl::fromLocalFile(c.dir.filePath("ZeloX/zelo_20250102030405_2.mov")));
        QCOMPARE(frames(cut.finVideo), 42);

        const QStringList lines = c.lines();
        const qsizetype start = lines.indexOf("INFO REHEARSAL 开始调整更新");
        QVERIFY(start > 0);
        QCOMPARE(lines[start + 1],
            QStringLiteral("INFO REHEARSAL agent更新返回: RID-003,RID-002,RID-001,RID-002"));
        QCOMPARE(lines.last(), QStringLiteral("INFO REHEARSAL 完成调整更新"));
    }

    void failedRevisionsPassOn()
    {
        Composer c(m_clips);
        const RehearsalItem cut = firstCut(c, "RID-001,RID-002");
        const QJsonValue before = cut.toJson();

        c.server.enqueueReply(STEP_PATH, TestHttpServer::json("{}", 502));
        try {
            TaskRunner::run(c.rehearsal.botUpdate(cut, "user", "P1", "换一换"));
            QFAIL("no error");
        } catch (const APIError& error) {
            QCOMPARE(error.kind(), APIError::Kind::requestFailed);
        }
        QVERIFY(c.lines().filter("agent更新返回").isEmpty());

        c.reply("RID-003");
        expectError([&] { TaskRunner::run(c.rehearsal.botUpdate(cut, "user", "P1", "换一换")); },
            "RehearsalService", 11, "所有视频处理都失败了");
        QCOMPARE(cut.toJson(), before);
        QCOMPARE(c.movies(), QStringList { "zelo_20250102030405.mov" });
    }

    // The service plans a wish against the list it was sent last. When that may be another than
    // the cut's (a later run ended without its cut), the revision sends the cut's own steps first:
    // one line each, in plan order, a repeated step once; that reply is not read. A failure there
    // fails the revision before the wish is sent.
    void aRevisionSendsTheCutsStepsFirstWhenTheServiceMayHoldAnotherList()
    {
        Composer c(m_clips);
        c.reply("RID-003,RID-001,RID-003");
        const RehearsalItem cut = TaskRunner::run(c.rehearsal.process("user", "P1",
            { clip(m_photos[0], { "一" }), clip(m_photos[1], { "二" }), clip(m_photos[2], { "三\n行" }) }));
        c.reply("RID-002");
        c.reply("RID-001,RID-003");
        const RehearsalItem revised = TaskRunner::run(
            c.rehearsal.botUpdate(cut, "user", "P1", "倒过来", {}, Rehearsal::PlanContext::unknown));
        QCOMPARE(c.requests().mid(1),
            (QList<QJsonObject> { { { "projId", "P1" }, { "text", "RID-003 三 行\nRID-001 一\n" } },
                { { "projId", "P1" }, { "text", "倒过来" } } }));
        QCOMPARE(CutSteps::seqIds(revised.smplSteps), (QStringList { "RID-001", "RID-003" }));
        QCOMPARE(sources(revised.fitSteps), (QStringList { m_photos[0], m_photos[2] }));
        QCOMPARE(c.lines().filter("重新发送"),
            QStringList { QStringLiteral("INFO REHEARSAL 重新发送当前粗剪的素材列表: 2个") });

        c.server.enqueueReply(STEP_PATH, TestHttpServer::json("{}", 502));
        try {
            TaskRunner::run(
                c.rehearsal.botUpdate(cut, "user", "P1", "倒过来", {}, Rehearsal::PlanContext::unknown));
            QFAIL("no error");
        } catch (const APIError& error) {
            QCOMPARE(error.kind(), APIError::Kind::requestFailed);
        }
        QCOMPARE(c.requests().size(), 4);
    }

    // A composition called off starts no further step (no fit after the plan, no render after the
    // fit) and a render under way leaves no movie; the call ends in Cancelled.
    void aCalledOffCompositionLeavesNoMovie_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("while planning") << "planning";
        QTest::newRow("while fitting") << "fitting";
        QTest::newRow("while rendering") << "rendering";
    }
    void aCalledOffCompositionLeavesNoMovie()
    {
        QFETCH(QString, when);
        Composer c(m_clips);
        // Rendering gets three hundred steps to join, so it is still under way when it is called
        // off, also on a busy machine where the watcher below wakes late.
        c.reply(when == "rendering" ? QStringList(100, "RID-001,RID-002,RID-003").join(",")
                                    : QStringLiteral("RID-001,RID-002,RID-003"));
        Cancellation cancellation;
        std::atomic<bool> watching = true;
        std::thread watcher;
        // A failed check returns early: the watcher is stopped and joined all the same.
        const auto stopWatching = qScopeGuard([&] {
            watching = false;
            if (watcher.joinable())
                watcher.join();
        });
        if (when == "planning") {
            // Called off while the request is out: the reply still comes.
            c.server.setHandler([&](const TestHttpServer::Request& request) {
                if (request.path == STEP_PATH)
                    cancellation.cancel();
                return std::optional<TestHttpServer::Reply>();
            });
        } else if (when == "fitting") {
            c.fit.onFit = [&] { cancellation.cancel(); };
        } else {
            // Called off as soon as the render has begun.
            watcher = std::thread([&] {
                while (watching && !c.lines().contains("INFO REHEARSAL 开始粗剪视频"))
                    QThread::usleep(200);
                cancellation.cancel();
            });
        }
        const QList<ClipItem> clips { clip(m_photos[0], { "一" }), clip(m_photos[1], { "二" }),
            clip(m_photos[2], { "三" }) };
        try {
            TaskRunner::run(c.rehearsal.process("user", "P1", clips, cancellation));
            QFAIL("no error");
        } catch (const Cancellation::Cancelled&) {
        }
        QCOMPARE(c.requests().size(), 1);
        QCOMPARE(c.fit.batches.size(), when == "planning" ? 0 : 1);
        QCOMPARE(c.movies(), QStringList {});
        const QStringList lines = c.lines();
        QCOMPARE(lines.filter("开始粗剪视频").size(), when == "rendering" ? 1 : 0);
        QCOMPARE(lines.filter(QRegularExpression("^ERROR|生成成功")), QStringList());
    }

    void keepsRecordsInTheirCodedForm()
    {
        Composer c(m_clips);
        const RehearsalItem cut = firstCut(c, "RID-002,RID-001");
        const QJsonObject coded = cut.toJson().toObject();
        QCOMPARE(coded.keys(), (QStringList { "finVideo", "fitSteps", "narrative", "smplSteps", "title" }));
        QCOMPARE(RehearsalItem::fromJson(coded).toJson(), QJsonValue(coded));
        for (const QString& key : coded.keys()) {
            QJsonObject missing = coded;
            missing.remove(key);
            QVERIFY_THROWS_EXCEPTION(std::exception, RehearsalItem::fromJson(missing));
        }
        QJsonObject step = cut.smplSteps[0].toJson().toObject();
        step.remove("smplItem");
        QVERIFY_THROWS_EXCEPTION(std::exception, SmplStep::fromJson(step));
        QJsonObject fitStep = cut.fitSteps[0].toJson().toObject();
        QCOMPARE(fitStep.keys(), (QStringList { "fitItem", "seqId" }));
        fitStep.remove("seqId");
        QVERIFY_THROWS_EXCEPTION(std::exception, FitStep::fromJson(fitStep));
    }
};

QTEST_GUILESS_MAIN(TestRehearsal)
#include "TestRehearsal.moc"
