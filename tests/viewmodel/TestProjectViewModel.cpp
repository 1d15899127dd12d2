// The open project: its two states and the order observers see them change in, the ids it
// refuses, and how a sign-out or another user's sign-in closes it with the editing session and the
// player.
#include "client/SessionManager.h"
#include "library/Logger.h"
#include "support/LogLines.h"
#include "support/TestSession.h"
#include "viewmodel/edit/EditViewModel.h"
#include "viewmodel/edit/PlayViewModel.h"
#include "viewmodel/project/ProjectViewModel.h"

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

namespace {
struct Fixture : TestSession {
    Logger logger { Logger::LogType::biz, dir.path() };
    ProjectViewModel project { &edit, session, logger };
    EditViewModel edit { EditViewModel::Dependencies {
        .projectViewModel = &project, .playViewModel = &play, .session = &session, .logger = &logger } };
    QThreadPool reads;
    PlayViewModel play { logger, reads };
};
} // namespace

class TestProjectViewModel : public QObject {
    Q_OBJECT
private slots:
    // Each signal is recorded together with the state an observer can read at that moment. The id
    // signal always comes before the flag signal. Opening "A" from closed therefore logs "id A
    // closed" and then "flag A open". Closing logs "id - open" and then "flag - closed".
    void opensAndClosesInOrder()
    {
        Fixture f;
        QCOMPARE(f.project.currentProjectId(), std::nullopt);
        QVERIFY(!f.project.isProjectOpen());
        QStringList seen; // what observers find when each signal arrives
        auto record = [&](const char* what) {
            seen << QStringLiteral("%1 %2 %3")
                        .arg(what, f.project.currentProjectId().value_or("-"),
                            f.project.isProjectOpen() ? "open" : "closed");
        };
        // Both connections use the project as context, so they end when the fixture's project is
        // destroyed at the end of the test.
        connect(&f.project, &ProjectViewModel::currentProjectIdChanged, &f.project, [&] { record("id"); });
        connect(&f.project, &ProjectViewModel::isProjectOpenChanged, &f.project, [&] { record("flag"); });
        // Counts only the messagesChanged emissions after which the editing session holds no
        // messages.
        int resets = 0;
        connect(&f.edit, &EditViewModel::messagesChanged, &f.project,
            [&] { resets += f.edit.messages().isEmpty(); });

        // Both ids here are accepted, so letters of either case, digits, '-' and '_' all pass, and
        // a single letter is enough.
        f.project.openProject(QStringLiteral("A"));
        f.project.openProject(QStringLiteral("P0a1-B_2"));
        // Reopening the id that is already open still emits both signals and still resets the
        // session, as the recorded list and the count of 5 show.
        f.project.openProject(QStringLiteral("P0a1-B_2"));
        f.project.closeProject();
        // Closing an already closed project also emits both signals, each reporting "- closed".
        f.project.closeProject();
        QCOMPARE(seen,
            (QStringList { "id A closed", "flag A open", "id P0a1-B_2 open", "flag P0a1-B_2 open",
                "id P0a1-B_2 open", "flag P0a1-B_2 open", "id - open", "flag - closed", "id - closed",
                "flag - closed" }));
        // Three opens plus two closes make 5 empty-message emissions, one for each call, the
        // repeated id and the second close included.
        QCOMPARE(resets, 5); // every open and close empties the session first
    }

    // Each row is empty, or holds a character outside the set accepted in opensAndClosesInOrder
    // (ASCII letters, digits, '-' and '_'), or is not ASCII at all.
    void refusesIdsThatAreNotPlainNames_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("empty") << QString();
        QTest::newRow("parent") << QStringLiteral("..");
        QTest::newRow("path") << QStringLiteral("a/../../b");
        QTest::newRow("backslash") << QStringLiteral("a\\b");
        QTest::newRow("dot") << QStringLiteral("p.1");
        QTest::newRow("space") << QStringLiteral("p 1");
        QTest::newRow("line feed") << QStringLiteral("p\n1");
        QTest::newRow("not ASCII") << QStringLiteral("项目");
    }

    void refusesIdsThatAreNotPlainNames()
    {
        QFETCH(QString, id);
        Fixture f;
        f.project.openProject(QStringLiteral("P1"));
        // The draft shows whether the refused open reset the editing session.
        f.edit.setInputText(QStringLiteral("draft"));
        QSignalSpy changes(&f.project, &ProjectViewModel::currentProjectIdChanged);
        f.project.openProject(id);
        QCOMPARE(f.project.currentProjectId(), QStringLiteral("P1"));
        QVERIFY(f.project.isProjectOpen());
        QCOMPARE(changes.size(), 0);
        QCOMPARE(f.edit.inputText(), QStringLiteral("draft"));
        const QStringList lines = LogLines::read(f.logger);
        // Exactly one line is logged, so the successful open of "P1" writes nothing and the
        // refusal writes a single error.
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().startsWith(QStringLiteral("ERROR PROJECT open project fail!")));
    }

    void signingOutOrInAsSomeoneElseClosesTheProject()
    {
        Fixture f;
        // The second saveSession below differs in every argument except the third, the display
        // name, so only the user's identity decides.
        f.session.saveSession(QStringLiteral("t1"), QStringLiteral("u1"), QStringLiteral("同名"),
            QStringLiteral("13800000001"));
        f.project.openProject(QStringLiteral("P1"));
        f.edit.setInputText(QStringLiteral("draft"));
        // Gives the player a current item, so the test can check whether closing the project
        // clears it.
        f.play.playVideo(f.dir.filePath(QStringLiteral("cut.mov")));

        // The same user signing in again keeps the project.
        f.session.postUserDidLogin();
        QVERIFY(f.project.isProjectOpen());
        QCOMPARE(f.edit.inputText(), QStringLiteral("draft"));

        // Someone else, even with the same display name, does not.
        f.session.saveSession(QStringLiteral("t2"), QStringLiteral("u2"), QStringLiteral("同名"),
            QStringLiteral("13800000002"));
        f.session.postUserDidLogin();
        QVERIFY(!f.project.isProjectOpen());
        QCOMPARE(f.edit.inputText(), QString());
        QVERIFY(!f.play.currentItem());

        f.project.openProject(QStringLiteral("P2"));
        f.edit.setInputText(QStringLiteral("draft"));
        f.play.playVideo(f.dir.filePath(QStringLiteral("cut.mov")));
        // A sign-out clears the current id as well as the open flag, unlike the refused ids, which
        // leave both alone.
        f.session.logout();
        QVERIFY(!f.project.isProjectOpen());
        QCOMPARE(f.project.currentProjectId(), std::nullopt);
        QCOMPARE(f.edit.inputText(), QString());
        QVERIFY(!f.play.currentItem());
    }
};

QTEST_MAIN(TestProjectViewModel)
#include "TestProjectViewModel.moc"
