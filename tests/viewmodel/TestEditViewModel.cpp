// The editing session: an addition of media files told as a conversation and ending in a rough
// cut, a typed revision, their failures, the reveal queue's timing, the tiles of each addition, the
// order in which runs plan, and runs that outlive a reset. Sampling runs against the stand-in
// server; the composer is the real one end to end (over a planning service of the test's own
// where the order matters) and a scripted one elsewhere.
#include "client/NetworkClient.h"
#include "client/SessionManager.h"
#include "client/narvo/NarvoClient.h"
#include "client/zelo/ProjectClient.h"
#include "library/Logger.h"
#include "library/Pace.h"
#include "media/budget/MediaPool.h"
#include "service/edit/Rehearsal.h"
#include "service/edit/fit/Fit.h"
#include "service/edit/sample/Sample.h"
#include "support/CutSteps.h"
#include "support/EditViewModels.h"
#include "support/FittedClips.h"
#include "support/LogLines.h"
#include "support/MediaFixtures.h"
#include "support/ScopedPace.h"
#include "support/StandinClients.h"
#include "support/StdoutCapture.h"
#include "support/TaskRunner.h"
#include "viewmodel/conversation/AgentManager.h"
#include "viewmodel/edit/EditViewModel.h"
#include "viewmodel/edit/PlayViewModel.h"
#include "viewmodel/project/ProjectViewModel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
const QString INTRO = QStringLiteral("你选择了以下素材，下面我将对这些素材进行处理\n处理步骤：\n1. "
                                     "采样分析素材片段\n2. 对素材进行加工处理\n3. 生成剪辑视频");
const QString PROCESSING = QStringLiteral("处理内容：\n- 调整视频尺寸\n- 优化视频质量\n- 生成最终视频");
const QString REVISING = QStringLiteral("正在根据您的建议调整视频...\n- 分析调整建议\n- 重新生成视频");
const QString APOLOGY = QStringLiteral("非常抱歉，好像发生了点问题，请稍后重试一下～");

// A composer whose answers the test chooses: a cut whose movie is named after the project, or an
// error. It records who asked.
class ScriptedRehearsal : public Rehearsal {
public:
    using Rehearsal::Rehearsal;
    bool processFails = false;
    bool updateFails = false;
    QStringList userIds;
    QList<qsizetype> clipCounts;
    QStringList wishes;
    // Called as a first cut or a revision is asked for; then whether the caller had called it off.
    std::function<void()> onAsked;
    bool calledOff = false;

    static RehearsalItem cut(const QString& name)
    {
        return RehearsalItem(
            name, QString(), {}, {}, QUrl::fromLocalFile(QStringLiteral("/movies/") + name + ".mov"));
    }

    QCoro::Task<RehearsalItem> process(QString userId, QString projId, QList<ClipItem> clipItems,
        Cancellation cancellation = {}, SkipCallback = {}) override
    {
        userIds << userId;
        clipCounts << clipItems.size();
        called(cancellation);
        if (processFails)
            throw std::runtime_error("planning failed");
        co_return cut(projId);
    }
    QCoro::Task<RehearsalItem> botUpdate(RehearsalItem rehearsal, QString userId, QString projId,
        QString text, Cancellation cancellation = {}, PlanContext = PlanContext::held) override
    {
        userIds << userId;
        wishes << text;
        called(cancellation);
        if (updateFails)
            throw std::runtime_error("revision failed");
        co_return cut(rehearsal.title + "+" + projId);
    }

private:
    void called(const Cancellation& cancellation)
    {
        if (onAsked)
            onAsked();
        calledOff = cancellation.isCancelled();
        cancellation.check();
    }
};

// A planning service that keeps one context per project, as the real one does: the ids of the
// numbered list it was sent last. A first plan takes every listed clip in the list's order; a
// wish takes the clips of the context in reverse. The answers of a kind the test holds ("plan",
// "wish") wait until it lets them go.
class ContextPlanner : public NarvoClient {
public:
    using NarvoClient::NarvoClient;
    QSet<QString> held;
    QStringList asked; // kinds, in the order asked
    QStringList answered;

    QCoro::Task<ChatResponse> genSteps(QString projId, QString text, Cancellation cancellation = {}) override
    {
        QStringList ids;
        for (const QString& line : text.split('\n', Qt::SkipEmptyParts))
            ids << line.section(' ', 0, 0);
        m_contexts[projId] = ids;
        const QString kind = QStringLiteral("plan");
        const QString content = ids.join(',');
        ChatResponse reply = co_await answer(kind, content, cancellation);
        co_return reply;
    }
    QCoro::Task<ChatResponse> botRegenSteps(QString projId, QString, Cancellation cancellation = {}) override
    {
        QStringList ids = m_contexts.value(projId);
        std::reverse(ids.begin(), ids.end());
        const QString kind = QStringLiteral("wish");
        const QString content = ids.join(',');
        ChatResponse reply = co_await answer(kind, content, cancellation);
        co_return reply;
    }

private:
    QCoro::Task<ChatResponse> answer(QString kind, QString content, Cancellation cancellation)
    {
        asked << kind;
        while (held.contains(kind)) {
            cancellation.check();
            co_await Pace::waitMs(5);
        }
        cancellation.check();
        answered << kind;
        ChatResponse reply;
        reply.content = content;
        reply.finish = true;
        co_return reply;
    }

    QHash<QString, QStringList> m_contexts;
};

// The session's view models over the given workers, at a twentieth of the designed pace.
struct ViewModels : EditViewModels {
    using EditViewModels::EditViewModels;
    ScopedPace pace { 0.05 };
};

struct Fixture : StandinClients {
    QString documents = dir.filePath(QStringLiteral("Documents"));
    QString movies = dir.filePath(QStringLiteral("Videos"));
    Logger logger { Logger::LogType::biz, documents };
    MediaPool media;
    Sample sample { media, oss, narvo, documents, logger };
    Fit fit { media, documents, logger };
    Rehearsal rehearsal { media, narvo, fit, movies, logger, [] { return QDateTime::currentDateTime(); } };
    ScriptedRehearsal scripted { media, narvo, fit, movies, logger,
        [] { return QDateTime::currentDateTime(); } };
    LoginResponse user;
    QString projId;

    Fixture()
    {
        user = server.signIn(session);
        ProjectClient projects(api);
        projId = TaskRunner::run(projects.createProject(QStringLiteral("dev"), QStringLiteral("06-01")));
    }
};

QList<MessageType> kinds(const EditViewModel& edit)
{
    QList<MessageType> result;
    for (const Message& m : edit.messages())
        result << m.type();
    return result;
}

QStringList contents(const EditViewModel& edit)
{
    QStringList result;
    for (const Message& m : edit.messages())
        result << m.content();
    return result;
}

QList<QUrl> urls(const QStringList& paths)
{
    QList<QUrl> result;
    for (const QString& path : paths)
        result << QUrl::fromLocalFile(path);
    return result;
}

// Runs an addition to its end and waits for its last message to be revealed.
void add(EditViewModel& edit, const QStringList& paths)
{
    TaskRunner::run(edit.addMediaItemsTask(urls(paths)));
    QTRY_VERIFY_WITH_TIMEOUT(!edit.isRevealing(), 30'000);
}

void submit(EditViewModel& edit, const QString& text)
{
    edit.setInputText(text);
    TaskRunner::run(edit.submitTextTask());
    QTRY_VERIFY_WITH_TIMEOUT(!edit.isRevealing(), 30'000);
}
} // namespace

class TestEditViewModel : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_media;
    QString m_video1, m_video2, m_photo1, m_photo2, m_photo3;

private slots:
    void initTestCase()
    {
        m_video1 = m_media.filePath(QStringLiteral("park.mp4"));
        m_video2 = m_media.filePath(QStringLiteral("beach.mov"));
        QVERIFY(MediaFixtures::makeVideo(m_video1, { .size = QSize(160, 96), .seconds = 1.0 }));
        QVERIFY(MediaFixtures::makeVideo(m_video2, { .size = QSize(96, 160), .seconds = 1.0 }));
        m_photo1 = m_media.filePath(QStringLiteral("a.png"));
        m_photo2 = m_media.filePath(QStringLiteral("b.png"));
        m_photo3 = m_media.filePath(QStringLiteral("c.jpg"));
        QVERIFY(FittedClips::makeFlatPhoto(m_photo1, QSize(300, 400), MediaFixtures::markerColour(1)));
        QVERIFY(FittedClips::makeFlatPhoto(m_photo2, QSize(300, 400), MediaFixtures::markerColour(2)));
        QVERIFY(MediaFixtures::makePhoto(m_photo3, QSize(400, 300)));
    }

    void additionAndRevisionEndToEnd()
    {
        Fixture f;
        ViewModels vm(f.session, f.sample, f.rehearsal, f.logger);
        vm.project.openProject(f.projId);
        // A file that cannot be read is left out.
        add(vm.edit, { m_video1, m_media.filePath(QStringLiteral("gone.mp4")), m_photo1, m_photo2 });

        QCOMPARE(kinds(vm.edit),
            (QList<MessageType> { MessageType::agentMessage, MessageType::listingBox,
                MessageType::agentMessage, MessageType::agentMessage, MessageType::agentMessage,
                MessageType::finVideo }));
        QCOMPARE(contents(vm.edit),
            (QStringList { INTRO, QString(),
                QStringLiteral("素材采样分析结果如下：\n- 视频采样：1个文件\n- 图片采样：2个文件"), QString(),
                PROCESSING, QString() }));
        const QList<Message>& messages = vm.edit.messages();
        for (int i : { 0, 2, 4 }) {
            QVERIFY(messages[i].agentManager());
            QCOMPARE(messages[i].agentManager()->status(), AgentStatus::listening);
            QCOMPARE(messages[i].agentManager()->printedContent(), messages[i].content());
        }

        const QList<ClipVizItem> tiles = *messages[1].items();
        QCOMPARE(tiles,
            (QList<ClipVizItem> { { ClipVizType::video, ClipVizStatus::done, "park.mp4" },
                { ClipVizType::image, ClipVizStatus::done, "a.png" },
                { ClipVizType::image, ClipVizStatus::done, "b.png" } }));
        QCOMPARE(vm.edit.vizItemStates(), QList<ClipVizStatus>(3, ClipVizStatus::done));

        QVERIFY(!messages[3].agentManager());
        const QList<SublineItem> rows = *messages[3].sublineItems();
        QCOMPARE(rows.size(), 3);
        const QStringList paths { m_video1, m_photo1, m_photo2 };
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(rows[i].id, QStringLiteral("00%1").arg(i + 1));
            QCOMPARE(rows[i].mediaPath, paths[i]);
            QVERIFY(!rows[i].logContent.isEmpty()); // the stand-in's description of the frame
            QCOMPARE(rows[i].isFirstItem, i == 0);
            QCOMPARE(rows[i].isLastItem, i == 2);
            QVERIFY(!rows[i].showFormatGuides);
        }

        const QString first = *messages[5].videoPath();
        QCOMPARE(messages[5].aspectRatio(), 0.8);
        QVERIFY(QFileInfo(first).isFile());
        QCOMPARE(vm.edit.currentRehearsal()->finVideo.toLocalFile(), first);
        // Frames lie in the user's folder named by the user's id, not by the display name.
        QVERIFY(QDir(f.documents + "/" + f.user.id + "/" + f.projId + "/_SMPL").exists());
        QVERIFY(!QDir(f.documents + "/" + f.user.userName).exists());

        vm.edit.setInputText(QStringLiteral("倒过来放"));
        vm.edit.submitText();
        QCOMPARE(vm.edit.inputText(), QString());
        QCOMPARE(vm.edit.messages().size(), 7); // the request shows at once
        QCOMPARE(vm.edit.messages().last().type(), MessageType::request);
        QCOMPARE(vm.edit.messages().last().content(), QStringLiteral("倒过来放"));
        QTRY_VERIFY_WITH_TIMEOUT(vm.edit.messages().size() == 9 && !vm.edit.isRevealing(), 60000);
        QCOMPARE(kinds(vm.edit).mid(6),
            (QList<MessageType> { MessageType::request, MessageType::agentMessage, MessageType::finVideo }));
        QCOMPARE(contents(vm.edit).at(7), REVISING);
        const QString second = *vm.edit.messages().last().videoPath();
        QVERIFY(second != first && QFileInfo(second).isFile());
        QCOMPARE(vm.edit.currentRehearsal()->finVideo.toLocalFile(), second);
    }

    // Each file's progress goes to the console with its path: a line feed in a file's name must
    // not start a line of its own there.
    void progressLinesKeepANameOnItsLine()
    {
        Fixture f;
        ViewModels vm(f.session, f.sample, f.scripted, f.logger);
        vm.project.openProject(f.projId);
        const QString forged = QStringLiteral("2025-01-01 00:00:00 [INFO] FORGED LOG LINE.jpg");
        const QString photo = m_media.filePath("x\n" + forged);
        QVERIFY(QFile::exists(photo) || QFile::copy(m_photo3, photo));
        StdoutCapture capture;
        add(vm.edit, { photo });
        const QString printed = QString::fromUtf8(capture.finish());
        QVERIFY(printed.contains(m_media.filePath("x\\n" + forged + " loading\n")));
        for (const QString& line : printed.split('\n'))
            QVERIFY2(!line.startsWith(forged), qPrintable(line));
    }

    void summaryCountsVideosAndImagesAndComposingFailureApologises_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("summary");
        QTest::newRow("two videos, three images") << QStringList { m_photo1, m_video1, m_photo2, m_video2,
            m_photo3 } << QStringLiteral("素材采样分析结果如下：\n- 视频采样：2个文件\n- 图片采样：3个文件");
        QTest::newRow("images only") << QStringList { m_photo1, m_photo3 }
                                     << QStringLiteral("素材采样分析结果如下：\n- 图片采样：2个文件");
        QTest::newRow("videos only") << QStringList { m_video2 }
                                     << QStringLiteral("素材采样分析结果如下：\n- 视频采样：1个文件");
    }

    void summaryCountsVideosAndImagesAndComposingFailureApologises()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, summary);
        Fixture f;
        f.scripted.processFails = true;
        ViewModels vm(f.session, f.sample, f.scripted, f.logger);
        vm.project.openProject(f.projId);
        add(vm.edit, files);
        QCOMPARE(
            contents(vm.edit), (QStringList { INTRO, QString(), summary, QString(), PROCESSING, APOLOGY }));
        // The user reads the apology; the log keeps the cause.
        QCOMPARE(LogLines::read(f.logger).filter("EDIT"),
            QStringList { QStringLiteral("ERROR EDIT add media fail! planning failed") });
        QCOMPARE(vm.edit.messages()[3].sublineItems()->size(), files.size());
        QVERIFY(!vm.edit.currentRehearsal());
        // The composer works in the folders of the user's id.
        QCOMPARE(f.scripted.userIds, QStringList { f.user.id });
        QCOMPARE(f.scripted.clipCounts, QList<qsizetype> { files.size() });
    }

    void samplingFailureApologisesAfterTheTiles()
    {
        Fixture f;
        // The sample folder cannot be made where a file is in the way.
        QVERIFY(MediaFixtures::writeFile(f.documents + "/" + f.user.id, "x"));
        ViewModels vm(f.session, f.sample, f.scripted, f.logger);
        vm.project.openProject(f.projId);
        add(vm.edit, { m_video1, m_photo1 });
        QCOMPARE(kinds(vm.edit),
            (QList<MessageType> {
                MessageType::agentMessage, MessageType::listingBox, MessageType::agentMessage }));
        QCOMPARE(vm.edit.messages().last().content(), APOLOGY);
        QCOMPARE(vm.edit.vizItemStates(),
            (QList<ClipVizStatus> { ClipVizStatus::staticV, ClipVizStatus::staticI }));
        QVERIFY(f.scripted.userIds.isEmpty());
        QVERIFY(!vm.edit.currentRehearsal());
        const QStringList edit = LogLines::read(f.logger).filter("EDIT");
        QCOMPARE(edit.size(), 1);
        QVERIFY2(edit.first().startsWith("ERROR EDIT add media fail! "), qPrintable(edit.first()));
    }

    void revisionNeedsACutAndApologisesWhenItFails()
    {
        Fixture f;
        f.scripted.updateFails = true;
        ViewModels vm(f.session, f.sample, f.scripted, f.logger);
        vm.project.openProject(f.projId);

        vm.edit.setInputText(QStringLiteral("更短"));
        vm.edit.submitText();
        QVERIFY(vm.edit.messages().isEmpty());
        QCOMPARE(vm.edit.inputText(), QStringLiteral("更短"));

        add(vm.edit, { m_photo1 });
        const QUrl cut = vm.edit.currentRehearsal()->finVideo;
        QCOMPARE(cut.toLocalFile(), "/movies/" + f.projId + ".mov");
        submit(vm.edit, QString()); // an empty wish is sent like any other
        QCOMPARE(contents(vm.edit).mid(6), (QStringList { QString(), REVISING, APOLOGY }));
        QCOMPARE(kinds(vm.edit).at(6), MessageType::request);
        QCOMPARE(f.scripted.wishes, QStringList { QString() });
        QCOMPARE(vm.edit.currentRehearsal()->finVideo, cut);
        QCOMPARE(LogLines::read(f.logger).filter("EDIT"),
            QStringList { QStringLiteral("ERROR EDIT revise fail! revision failed") });

        f.scripted.updateFails = false;
        submit(vm.edit, QStringLiteral("更短"));
        QCOMPARE(kinds(vm.edit).mid(9),
            (QList<MessageType> { MessageType::request, MessageType::agentMessage, MessageType::finVideo }));
        // The revision starts from the cut the addition left.
        QCOMPARE(*vm.edit.messages().last().videoPath(), "/movies/" + f.projId + "+" + f.projId + ".mov");
    }

    // The planning service plans a wish against the list it was sent last. A wish made while an
    // addition plans waits for the addition's cut and is planned against it, whichever planning
    // answer would come first: the last cut is the wish applied to the added clips, and the
    // addition's own movie is shown before the wish's.
    void aWishWaitsForTheCutOfTheAdditionBeforeIt_data()
    {
        QTest::addColumn<bool>("wishAnsweredFirst");
        QTest::newRow("the addition's plan answered first") << false;
        QTest::newRow("the wish answered first") << true;
    }
    void aWishWaitsForTheCutOfTheAdditionBeforeIt()
    {
        QFETCH(bool, wishAnsweredFirst);
        Fixture f;
        ContextPlanner planner(f.api);
        Rehearsal composer { f.media, planner, f.fit, f.movies, f.logger,
            [] { return QDateTime::currentDateTime(); } };
        ViewModels vm(f.session, f.sample, composer, f.logger);
        vm.project.openProject(f.projId);
        add(vm.edit, { m_photo1, m_photo2 });
        QCOMPARE(vm.edit.messages().last().type(), MessageType::finVideo);

        planner.held = { "plan", "wish" };
        auto addition = vm.edit.addMediaItemsTask(urls({ m_photo3, m_video2, m_video1 }));
        QTRY_VERIFY_WITH_TIMEOUT(planner.asked.count("plan") == 2 && !vm.edit.isRevealing(), 30'000);
        vm.edit.setInputText(QStringLiteral("倒过来"));
        auto wish = vm.edit.submitTextTask();
        QCOMPARE(vm.edit.messages().last().type(), MessageType::request); // shows at once
        QCOMPARE(vm.edit.inputText(), QString());
        if (wishAnsweredFirst) {
            planner.held.remove("wish");
            // A wish asked at once would run to its end here.
            QTRY_VERIFY_WITH_TIMEOUT(wish.isReady() || !planner.asked.contains("wish"), 30'000);
            planner.held.remove("plan");
        } else {
            planner.held.remove("plan");
            QTRY_VERIFY_WITH_TIMEOUT(addition.isReady(), 30'000);
            planner.held.remove("wish");
        }
        TaskRunner::run(std::move(addition));
        TaskRunner::run(std::move(wish));
        QTRY_VERIFY_WITH_TIMEOUT(!vm.edit.isRevealing(), 30'000);

        const RehearsalItem cut = *vm.edit.currentRehearsal();
        QCOMPARE(CutSteps::seqIds(cut), (QStringList { "RID-003", "RID-002", "RID-001" }));
        QStringList sources;
        for (const FitStep& step : cut.fitSteps)
            sources << step.fitItem.originURL.toLocalFile();
        QCOMPARE(sources, (QStringList { m_video1, m_video2, m_photo3 }));
        QCOMPARE(planner.answered, (QStringList { "plan", "plan", "wish" }));
        // The addition told to its end, the wish's request and announcement, then the addition's
        // movie and the wish's.
        QCOMPARE(kinds(vm.edit).mid(6),
            (QList<MessageType> { MessageType::agentMessage, MessageType::listingBox,
                MessageType::agentMessage, MessageType::agentMessage, MessageType::agentMessage,
                MessageType::request, MessageType::agentMessage, MessageType::finVideo,
                MessageType::finVideo }));
        const QList<Message>& messages = vm.edit.messages();
        const QString added = *messages[13].videoPath();
        const QString wished = *messages[14].videoPath();
        QCOMPARE(wished, cut.finVideo.toLocalFile());
        QVERIFY(added != wished && QFileInfo(added).isFile() && QFileInfo(wished).isFile());
    }

    // A wish still waiting for its turn is called off with the session, like the run before it:
    // it is never asked, and the log says it was cancelled.
    void aWaitingWishIsCalledOffWithTheSession()
    {
        Fixture f;
        ContextPlanner planner(f.api);
        Rehearsal composer { f.media, planner, f.fit, f.movies, f.logger,
            [] { return QDateTime::currentDateTime(); } };
        ViewModels vm(f.session, f.sample, composer, f.logger);
        vm.project.openProject(f.projId);
        add(vm.edit, { m_photo1 });

        planner.held = { "plan" };
        auto addition = vm.edit.addMediaItemsTask(urls({ m_photo2 }));
        QTRY_VERIFY_WITH_TIMEOUT(planner.asked.count("plan") == 2 && !vm.edit.isRevealing(), 30'000);
        vm.edit.setInputText(QStringLiteral("倒过来"));
        auto wish = vm.edit.submitTextTask();
        vm.project.closeProject();
        TaskRunner::run(std::move(wish));
        TaskRunner::run(std::move(addition));
        QTest::qWait(50);

        QVERIFY(vm.edit.messages().isEmpty());
        QVERIFY(!vm.edit.currentRehearsal());
        QVERIFY(!planner.asked.contains("wish"));
        QStringList cancelled = LogLines::read(f.logger).filter("EDIT");
        cancelled.sort();
        QCOMPARE(cancelled,
            (QStringList { QStringLiteral("INFO EDIT add media cancelled"),
                QStringLiteral("INFO EDIT revise cancelled") }));
    }

    void revealsOneAtATimeWithTheirPauses()
    {
        Fixture f;
        ViewModels vm(f.session, f.sample, f.scripted, f.logger);
        const ScopedPace designedPace(1.0);
        vm.project.openProject(f.projId);
        QElapsedTimer clock;
        QList<qint64> shown;
        // Each message revealed grows the list by one.
        connect(&vm.edit, &EditViewModel::messagesChanged, &vm.edit, [&] {
            if (vm.edit.messages().size() > shown.size())
                shown << clock.elapsed();
        });
        struct Change {
            qint64 at;
            AgentStatus status;
        };
        QList<Change> introStatus;

        clock.start();
        vm.edit.addMediaItems(urls({ m_photo1 }));
        // Posted to an empty queue: shown before the call returns.
        QCOMPARE(shown.size(), 1);
        const auto intro = vm.edit.messages().first().agentManager();
        QCOMPARE(intro->status(), AgentStatus::generating);
        connect(intro.get(), &AgentManager::statusChanged, &vm.edit, [&] {
            introStatus << Change { clock.elapsed(), intro->status() };
        });
        qint64 idle = -1; // when the queue last became empty
        connect(&vm.edit, &EditViewModel::revealFinished, &vm.edit, [&] { idle = clock.elapsed(); });
        QTRY_VERIFY_WITH_TIMEOUT(shown.size() == 6 && !vm.edit.isRevealing(), 60'000);

        // Never early; a busy machine only makes each pause longer.
        auto notEarly = [](qint64 actual, qint64 expected) { return actual >= expected - 5; };
        QCOMPARE(introStatus.first().status, AgentStatus::printing);
        QVERIFY2(notEarly(introStatus.first().at, 300), qPrintable(QString::number(introStatus.first().at)));
        QCOMPARE(introStatus.last().status, AgentStatus::listening);
        QVERIFY2(introStatus.last().at >= introStatus.first().at + 395,
            qPrintable(QStringLiteral("%1 after %2").arg(introStatus.last().at).arg(introStatus.first().at)));
        QVERIFY2(shown[1] >= introStatus.last().at, qPrintable(QString::number(shown[1])));
        QVERIFY2(notEarly(shown[1], 700), qPrintable(QString::number(shown[1])));
        // The rest were all posted once sampling ended and follow the summary one by one: an
        // assistant text holds the queue 0.7 s, any other message 0.2 s.
        QVERIFY(shown[2] >= shown[1] + 195);
        const QList<qint64> gaps { shown[3] - shown[2], shown[4] - shown[3], shown[5] - shown[4],
            idle - shown[5] };
        const QList<qint64> expected { 700, 200, 700, 200 };
        for (int i = 0; i < gaps.size(); ++i)
            QVERIFY2(notEarly(gaps[i], expected[i]),
                qPrintable(QStringLiteral("gap %1: %2 ms").arg(i).arg(gaps[i])));
    }

    void aResetDropsTheRunsAndRevealsOfBefore()
    {
        Fixture f;
        ProjectClient projects(f.api);
        const QString other
            = TaskRunner::run(projects.createProject(QStringLiteral("dev"), QStringLiteral("06-02")));
        ViewModels vm(f.session, f.sample, f.scripted, f.logger);
        vm.project.openProject(f.projId);
        auto first = vm.edit.addMediaItemsTask(urls({ m_photo1, m_photo2, m_video1 }));
        QCOMPARE(vm.edit.messages().size(), 1); // its intro is being revealed

        // Another project opens while the first addition samples and its intro waits.
        vm.project.openProject(other);
        QVERIFY(vm.edit.messages().isEmpty());
        add(vm.edit, { m_photo3 });
        TaskRunner::run(std::move(first));
        QTest::qWait(100);

        QCOMPARE(contents(vm.edit),
            (QStringList { INTRO, QString(), QStringLiteral("素材采样分析结果如下：\n- 图片采样：1个文件"),
                QString(), PROCESSING, QString() }));
        QCOMPARE(*vm.edit.messages()[1].items(),
            QList<ClipVizItem> { (ClipVizItem { ClipVizType::image, ClipVizStatus::done, "c.jpg" }) });
        QCOMPARE(vm.edit.vizItemStates(), QList<ClipVizStatus> { ClipVizStatus::done });
        QCOMPARE(vm.edit.messages()[3].sublineItems()->first().mediaPath, m_photo3);
        QCOMPARE(vm.edit.currentRehearsal()->finVideo.toLocalFile(), "/movies/" + other + ".mov");
        // The first run stopped when its sampling came back: it never asked for a cut.
        QCOMPARE(f.scripted.clipCounts, QList<qsizetype> { 1 });
    }

    // Signing out, someone else signing in and closing the project call off a running addition
    // or revision: the composer is told, and the run posts nothing more into the emptied session.
    void leavingCallsOffTheRunningWork_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("revision");
        for (const QString how : { "sign-out", "another user", "project closed" }) {
            QTest::addRow("%s, addition", qPrintable(how)) << how << false;
            QTest::addRow("%s, revision", qPrintable(how)) << how << true;
        }
    }
    void leavingCallsOffTheRunningWork()
    {
        QFETCH(QString, how);
        QFETCH(bool, revision);
        Fixture f;
        ViewModels vm(f.session, f.sample, f.scripted, f.logger);
        vm.project.openProject(f.projId);
        auto leave = [&] {
            if (how == "sign-out") {
                f.session.logout();
            } else if (how == "another user") {
                f.session.saveSession(QStringLiteral("other-token"), QStringLiteral("U2"),
                    QStringLiteral("two"), QStringLiteral("13900139000"));
                f.session.postUserDidLogin();
            } else {
                vm.project.closeProject();
            }
        };
        if (revision) {
            add(vm.edit, { m_photo1 });
            f.scripted.onAsked = leave;
            submit(vm.edit, QStringLiteral("更短"));
        } else {
            f.scripted.onAsked = leave;
            add(vm.edit, { m_photo1 });
        }
        QVERIFY(f.scripted.calledOff);
        QVERIFY(vm.edit.messages().isEmpty());
        QVERIFY(!vm.edit.currentRehearsal());
        QCOMPARE(LogLines::read(f.logger).filter("EDIT"),
            QStringList { revision ? QStringLiteral("INFO EDIT revise cancelled")
                                   : QStringLiteral("INFO EDIT add media cancelled") });
    }

    void eachAdditionKeepsItsOwnTiles()
    {
        Fixture f;
        ViewModels vm(f.session, f.sample, f.scripted, f.logger);
        vm.project.openProject(f.projId);
        QSignalSpy states(&vm.edit, &EditViewModel::vizItemStatesChanged);
        // The same file twice: both of its tiles follow it.
        add(vm.edit, { m_photo1, m_photo1, m_video1 });
        const QList<ClipVizItem> done { { ClipVizType::image, ClipVizStatus::done, "a.png" },
            { ClipVizType::image, ClipVizStatus::done, "a.png" },
            { ClipVizType::video, ClipVizStatus::done, "park.mp4" } };
        QCOMPARE(*vm.edit.messages()[1].items(), done);
        QVERIFY(states.size() >= 3); // set, then loading and done reports

        add(vm.edit, { m_photo2 });
        QCOMPARE(vm.edit.messages().size(), 12);
        QCOMPARE(*vm.edit.messages()[1].items(), done);
        QCOMPARE(vm.edit.messages()[7].items()->size(), 1);
        QCOMPARE(vm.edit.vizItemStates(), QList<ClipVizStatus> { ClipVizStatus::done });
    }

    void withoutAProjectOrFilesNothingStarts()
    {
        Fixture f;
        ViewModels vm(f.session, f.sample, f.scripted, f.logger);
        add(vm.edit, {});
        QVERIFY(vm.edit.messages().isEmpty());

        add(vm.edit, { m_photo1 });
        QCOMPARE(contents(vm.edit), QStringList { APOLOGY });
        QVERIFY(LogLines::read(f.logger).contains(
            QStringLiteral("ERROR EDIT add media fail! no project is open")));
        QVERIFY(f.scripted.userIds.isEmpty());
    }

    // A file of no known kind (a name typed into the chooser) fails at once and is never sampled,
    // whatever it holds; the other files go on.
    void unknownKindsAreRefusedAtTheDoor_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("text") << "notes.txt";
        QTest::newRow("heic") << "photo.heic";
        QTest::newRow("no extension") << "clip";
        QTest::newRow("last extension counts") << "park.mp4.bak";
    }
    void unknownKindsAreRefusedAtTheDoor()
    {
        QFETCH(QString, name);
        Fixture f;
        // A movie inside: before, any unknown name was tried as one.
        const QString unknown = f.dir.filePath(name);
        QVERIFY(QFile::copy(m_video1, unknown));
        ViewModels vm(f.session, f.sample, f.scripted, f.logger);
        vm.project.openProject(f.projId);
        QList<ClipVizStatus> seen;
        connect(&vm.edit, &EditViewModel::vizItemStatesChanged, this,
            [&] { seen.append(vm.edit.vizItemStates().value(0)); });
        add(vm.edit, { unknown, m_photo1 });

        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen, QList<ClipVizStatus>(seen.size(), ClipVizStatus::failed));
        QCOMPARE(
            vm.edit.vizItemStates(), (QList<ClipVizStatus> { ClipVizStatus::failed, ClipVizStatus::done }));
        QCOMPARE((*vm.edit.messages()[1].items()).first(),
            (ClipVizItem { ClipVizType::image, ClipVizStatus::failed, name }));
        QCOMPARE(contents(vm.edit).at(2), QStringLiteral("素材采样分析结果如下：\n- 图片采样：1个文件"));
        QCOMPARE(vm.edit.messages().last().type(), MessageType::finVideo);
        const QStringList lines = LogLines::read(f.logger);
        QVERIFY(lines.filter(unknown).filter("SMPL").isEmpty());
        QCOMPARE(lines.filter("EDIT"),
            QStringList {
                QStringLiteral("ERROR EDIT add media: not a photo or a movie, left out: ") + unknown });
    }

    // A chosen path that is no regular file (links followed) is told at once: its tile fails, an
    // ERROR line names it and says why, and it is never opened (a named pipe would hold the
    // reader); the photo chosen with it is sampled and makes the cut.
    void irregularFilesAreRefusedAtTheDoor_data()
    {
        QTest::addColumn<QString>("name"); // in the test's folder; an absolute path as it is
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "clip.mp4"
                                    << "named pipe";
        QTest::newRow("link to a named pipe") << "link.mov"
                                              << "named pipe";
        QTest::newRow("folder") << "folder.mp4"
                                << "folder";
        QTest::newRow("socket") << "socket.jpg"
                                << "socket";
        QTest::newRow("device") << "/dev/null"
                                << "character device";
    }
    void irregularFilesAreRefusedAtTheDoor()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = QDir::isAbsolutePath(name) ? name : dir.filePath(name);
        const QString pipe = dir.filePath("clip.mp4");
        QVERIFY(MediaFixtures::makePipe(pipe));
        // Should anything open the pipe after all, it is let go rather than hang the test.
        auto release = qScopeGuard([&] {
            for (int i = 0; i < 8; ++i)
                MediaFixtures::releasePipe(pipe);
        });
        if (name == "link.mov")
            QVERIFY(QFile::link(pipe, path));
        else if (name == "folder.mp4")
            QVERIFY(QDir().mkdir(path));
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        auto closeSocket = qScopeGuard([socket] { ::close(socket); });
        if (name == "socket.jpg") {
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            const QByteArray native = QFile::encodeName(path);
            QVERIFY(native.size() < qsizetype(sizeof(address.sun_path)));
            std::copy(native.begin(), native.end(), address.sun_path);
            QCOMPARE(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        }

        Fixture f;
        ViewModels vm(f.session, f.sample, f.scripted, f.logger);
        vm.project.openProject(f.projId);
        add(vm.edit, { path, m_photo1 });

        QCOMPARE(
            vm.edit.vizItemStates(), (QList<ClipVizStatus> { ClipVizStatus::failed, ClipVizStatus::done }));
        QCOMPARE(contents(vm.edit).at(2), QStringLiteral("素材采样分析结果如下：\n- 图片采样：1个文件"));
        QCOMPARE(vm.edit.messages().last().type(), MessageType::finVideo);
        const QStringList lines = LogLines::read(f.logger);
        QVERIFY(lines.filter(path).filter("SMPL").isEmpty());
        QCOMPARE(lines.filter("EDIT"),
            QStringList { "ERROR EDIT add media: not a regular file: " + kind + ", left out: " + path });
    }

    // A chosen file that cannot be fitted (here removed after its sampling) is left out of the
    // first cut: its tile fails, whether the cut goes on without it or ends in the apology, and
    // the log says why.
    void aClipLeftOutOfTheCutShowsItsFailure_data()
    {
        QTest::addColumn<bool>("withAPhoto");
        QTest::newRow("the cut goes on") << true;
        QTest::newRow("no clip is left") << false;
    }
    void aClipLeftOutOfTheCutShowsItsFailure()
    {
        QFETCH(bool, withAPhoto);
        Fixture f;
        const QString gone = f.dir.filePath(QStringLiteral("gone.mp4"));
        QVERIFY(QFile::copy(m_video1, gone));
        ViewModels vm(f.session, f.sample, f.rehearsal, f.logger);
        vm.project.openProject(f.projId);
        connect(&vm.edit, &EditViewModel::vizItemStatesChanged, this, [&] {
            if (vm.edit.vizItemStates().value(0) == ClipVizStatus::done)
                QFile::remove(gone);
        });
        add(vm.edit, withAPhoto ? QStringList { gone, m_photo1 } : QStringList { gone });

        QVERIFY(!QFile::exists(gone));
        const QList<ClipVizStatus> states = withAPhoto
            ? QList<ClipVizStatus> { ClipVizStatus::failed, ClipVizStatus::done }
            : QList<ClipVizStatus> { ClipVizStatus::failed };
        QCOMPARE(vm.edit.vizItemStates(), states);
        QList<ClipVizStatus> drawn;
        for (const ClipVizItem& tile : *vm.edit.messages()[1].items())
            drawn << tile.status;
        QCOMPARE(drawn, states);
        QCOMPARE(
            vm.edit.messages().last().type(), withAPhoto ? MessageType::finVideo : MessageType::agentMessage);
        QCOMPARE(vm.edit.hasCurrentRehearsal(), withAPhoto);
        if (!withAPhoto)
            QCOMPARE(vm.edit.messages().last().content(), APOLOGY);
        QVERIFY(
            LogLines::read(f.logger).contains(QStringLiteral("ERROR REHEARSAL 跳过处理失败的视频: ") + gone));
    }

    void clipsWithoutADescribedFrameGetEmptyRows()
    {
        Fixture f;
        // A server that cannot be reached: the photo keeps its frame undescribed, the video none.
        NetworkClient api(QStringLiteral("http://127.0.0.1:9"), f.session);
        OssClient oss(api, f.session, {}, QStringLiteral("http://127.0.0.1:9"));
        NarvoClient narvo(api);
        Sample sample(f.media, oss, narvo, f.documents, f.logger);
        ViewModels vm(f.session, sample, f.scripted, f.logger);
        vm.project.openProject(f.projId);
        add(vm.edit, { m_video1, m_photo1 });
        const QList<SublineItem> rows = *vm.edit.messages()[3].sublineItems();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].logContent, QString());
        QCOMPARE(rows[1].logContent, QString());
        QCOMPARE(vm.edit.messages().last().type(), MessageType::finVideo);
        // Neither file is of use to a plan: both tiles failed, and the summary counts neither.
        QCOMPARE(vm.edit.vizItemStates(), QList<ClipVizStatus>(2, ClipVizStatus::failed));
        QCOMPARE(contents(vm.edit).at(2), QStringLiteral("素材采样分析结果如下："));
    }
};

QTEST_GUILESS_MAIN(TestEditViewModel)
#include "TestEditViewModel.moc"
