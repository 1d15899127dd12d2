// The project-list view model against the stand-in: the list in the server's order with fresh
// record ids, creation named after the local date, failures that keep the list (with a text for the
// screen), and a list reply that comes back after sign-out.
#include "client/NetworkClient.h"
#include "client/zelo/ProjectClient.h"
#include "library/Logger.h"
#include "support/LogMark.h"
#include "support/StandinServer.h"
#include "support/TaskRunner.h"
#include "support/TestSession.h"
#include "viewmodel/project/ProjectListViewModel.h"

#include <QDate>
#include <QSignalSpy>
#include <QTest>

namespace {
struct Fixture : TestSession {
    StandinServer server;
    NetworkClient api { server.baseUrl(), session };
    ProjectClient client { api };
    ProjectListViewModel vm { client, session };

    Fixture() { server.signIn(session); }

    QStringList field(QString (*of)(const Project&)) const
    {
        QStringList values;
        for (const Project& project : vm.projects())
            values << of(project);
        return values;
    }
    QStringList titles() const
    {
        return field([](const Project& p) { return p.projTitle(); });
    }
    QStringList projIds() const
    {
        return field([](const Project& p) { return p.projId(); });
    }
};
} // namespace

class TestProjectListViewModel : public QObject {
    Q_OBJECT
private slots:
    void listsTheServersProjectsInItsOrder()
    {
        Fixture f;
        QSignalSpy changes(&f.vm, &ProjectListViewModel::projectsChanged);
        TaskRunner::run(f.vm.getProjectList());
        QVERIFY(f.vm.projects().isEmpty());
        QCOMPARE(changes.size(), 1);

        QStringList created;
        for (const char* name : { "A", "B", "C" })
            created << TaskRunner::run(
                f.client.createProject(QStringLiteral("dev"), QString::fromLatin1(name)));
        const LogMark log;
        f.vm.getProjectList();
        QVERIFY(f.vm.isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!f.vm.isLoading(), 30'000);
        // The stand-in lists the newest first.
        QCOMPARE(f.titles(), (QStringList { "C", "B", "A" }));
        QCOMPARE(f.projIds(), (QStringList { created[2], created[1], created[0] }));

        // The same projects again are new records, each with an id of its own.
        const QList<Project> before = f.vm.projects();
        TaskRunner::run(f.vm.getProjectList());
        QCOMPARE(f.projIds(), (QStringList { created[2], created[1], created[0] }));
        QSet<QUuid> ids;
        for (const QList<Project>& list : { before, f.vm.projects() }) {
            for (const Project& project : list)
                ids.insert(project.id());
        }
        QCOMPARE(ids.size(), 6);
        QCOMPARE(log.since(), QStringList());
    }

    void createsAProjectNamedAfterTodayThenReloads()
    {
        Fixture f;
        const LogMark log;
        QList<bool> loading;
        connect(&f.vm, &ProjectListViewModel::isLoadingChanged, this, [&] { loading << f.vm.isLoading(); });

        TaskRunner::run(f.vm.createProject());
        QCOMPARE(f.titles(), QStringList { QDate::currentDate().toString(QStringLiteral("MM-dd")) });
        // Busy from the start of the creation until the reload after it has ended.
        QCOMPARE(loading, (QList<bool> { true, true, false, false }));
        QCOMPARE(log.since(),
            (QStringList { QStringLiteral("INFO PROJECT create project..."),
                QStringLiteral("INFO PROJECT create project success~") }));
    }

    void failuresKeepTheListShown()
    {
        Fixture f;
        TaskRunner::run(f.client.createProject(QStringLiteral("dev"), QStringLiteral("kept")));
        TaskRunner::run(f.vm.getProjectList());
        QCOMPARE(f.titles(), QStringList { "kept" });

        f.server.restart(); // on another port: the client's one is closed now
        const LogMark log;
        TaskRunner::run(f.vm.getProjectList());
        QCOMPARE(f.vm.failureText(), ProjectListViewModel::LOAD_FAILED);
        TaskRunner::run(f.vm.createProject());
        QCOMPARE(f.vm.failureText(), ProjectListViewModel::CREATE_FAILED);
        QCOMPARE(f.titles(), QStringList { "kept" });
        QVERIFY(!f.vm.isLoading());
        // A failed creation does not reload.
        QCOMPARE(log.since(),
            (QStringList { QStringLiteral("ERROR PROJECT get project list fail!"),
                QStringLiteral("INFO PROJECT create project..."),
                QStringLiteral("ERROR PROJECT create project fail!") }));
    }

    void listReplyAfterSignOutIsDropped()
    {
        Fixture f;
        TaskRunner::run(f.client.createProject(QStringLiteral("dev"), QStringLiteral("first user's")));
        TaskRunner::run(f.vm.getProjectList());
        QCOMPARE(f.vm.projects().size(), 1);

        // The request is on its way with the first user's cookie when the sign-out happens.
        auto load = f.vm.getProjectList();
        auto create = f.vm.createProject();
        f.session.logout();
        QVERIFY(f.vm.projects().isEmpty());
        QCOMPARE(f.vm.failureText(), QString());
        QVERIFY(!f.vm.isLoading());
        TaskRunner::run(std::move(load));
        TaskRunner::run(std::move(create));
        QTRY_COMPARE_WITH_TIMEOUT(
            int(f.server.output().count(QStringLiteral("POST /api/v0/project/list -> 200"))), 2, 30'000);
        QVERIFY(f.vm.projects().isEmpty());
        QVERIFY(!f.vm.isLoading());
    }
};

QTEST_GUILESS_MAIN(TestProjectListViewModel)
#include "TestProjectListViewModel.moc"
