/*
 * Tests how the root content chooses its screen from AppState and the shared project view model: a
 * spinner until the start-up check sets isInitialized, then the login or project list screen by
 * login state, and the editor while a project is open. Each test gets a fresh settings file,
 * secret store, owner and AppState from init(). AppState is built on the owner's session, so
 * cleanup() drops it before the owner. Further tests check that AppState announces every
 * assignment, that AppDelegate sizes only the first window, and that ZeloxApp opens one window.
 */
#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "app/RootContent.h"
#include "app/ZeloxApp.h"
#include "client/MemorySecretStore.h"
#include "client/SessionManager.h"
#include "support/TestLogs.h"
#include "view/common/ProgressView.h"
#include "view/edit/EditView.h"
#include "view/project/ProjectListView.h"
#include "view/user/LoginView.h"
#include "viewmodel/AppOwner.h"
#include "viewmodel/ViewModeRegister.h"
#include "viewmodel/edit/EditViewModel.h"
#include "viewmodel/project/ProjectViewModel.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// True only when the current screen is a Screen; qobject_cast yields null for any other type and
// for no screen at all.
template <typename Screen> bool shows(const RootContent& root)
{
    return qobject_cast<Screen*>(root.currentScreen()) != nullptr;
}
} // namespace

class TestRootContent : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counts the tests so that each one gets its own settings file (s1.ini, s2.ini, …) and never
    // reads a session stored by an earlier test.
    int m_run = 0;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<MemorySecretStore> m_secrets;
    std::unique_ptr<AppOwner> m_owner;
    SessionManager* m_session = nullptr;
    std::unique_ptr<AppState> m_appState;
    ProjectViewModel* m_projectState = nullptr;

    // A session as an earlier run of the app left it: the start-up check must read it anew.
    void storeSession(const QStringList& entries)
    {
        TestLogs logs;
        // A second session manager on the same settings and secrets saves the session and is gone
        // when the function returns, so only what it wrote to storage reaches the owner's session.
        SessionManager earlier(*m_settings, *m_secrets, logs.client, logs.biz);
        earlier.saveSession(entries[0], entries[1], entries[2], entries[3]);
    }

    // Shows the root content and waits for the start-up check, checking that only the spinner
    // is shown meanwhile; yields how long the spinner stayed.
    qint64 startUp(RootContent& root)
    {
        QElapsedTimer clock;
        clock.start();
        root.show();
        qint64 spinnerUntil = -1;
        // The time is recorded when the check announces its end; until then the loop keeps
        // checking that only the spinner is shown.
        connect(m_appState.get(), &AppState::isInitializedChanged, &root,
            [&] { spinnerUntil = clock.elapsed(); });
        // Polls every 20 ms for at most 60 s. It returns -1 at once if any other screen appears
        // before the announcement, and also if the announcement never comes.
        while (spinnerUntil < 0 && clock.elapsed() < 60'000) {
            if (!shows<ProgressView>(root))
                return -1;
            QTest::qWait(20);
        }
        return spinnerUntil;
    }

private slots:
    void init()
    {
        m_settings = std::make_unique<QSettings>(
            m_dir.filePath(QStringLiteral("s%1.ini").arg(++m_run)), QSettings::IniFormat);
        m_secrets = std::make_unique<MemorySecretStore>();
        AppOwner::Places places;
        places.settings = m_settings.get();
        places.secrets = m_secrets.get();
        m_owner = std::make_unique<AppOwner>(places);
        m_session = &m_owner->session();
        m_appState = std::make_unique<AppState>(*m_session);
        m_projectState = &m_owner->viewModels().projectViewModel();
    }

    void cleanup()
    {
        m_appState.reset();
        m_owner.reset();
    }

    void spinnerFirstThenTheScreenTheStoredSessionCallsFor_data()
    {
        QTest::addColumn<QStringList>("stored"); // token, user id, user name, mobile; empty: nothing
        QTest::addColumn<bool>("projectList");
        QTest::newRow("nothing stored") << QStringList() << false;
        QTest::newRow("session") << QStringList { "t", "u1", "n", "13800000000" } << true;
        // A stored session whose mobile is empty is expected to leave the user signed out and show
        // the login screen.
        QTest::newRow("empty mobile") << QStringList { "t", "u1", "n", "" } << false;
    }

    void spinnerFirstThenTheScreenTheStoredSessionCallsFor()
    {
        QFETCH(QStringList, stored);
        QFETCH(bool, projectList);
        if (!stored.isEmpty())
            storeSession(stored);
        RootContent root(*m_appState, m_owner->viewModels(), m_owner->stills());
        QVERIFY(shows<ProgressView>(root));

        const qint64 spinner = startUp(root);
        // The spinner must stay at least 500 ms, even when nothing was stored.
        QVERIFY2(spinner >= 500, qPrintable(QString::number(spinner)));
        QVERIFY(m_appState->isInitialized());
        QCOMPARE(m_appState->isLoggedIn(), projectList);
        QVERIFY(projectList ? shows<ProjectListView>(root) : shows<LoginView>(root));
        // Whichever screen is chosen must keep the same lower bound of 1080 by 800.
        QCOMPARE(root.currentScreen()->minimumSize(), QSize(1080, 800));
    }

    void signInDuringTheSpinnerIsOverwrittenByTheCheck()
    {
        RootContent root(*m_appState, m_owner->viewModels(), m_owner->stills());
        root.show();
        // Signing in before the check ends switches no screen. With nothing stored, the check then
        // sets isLoggedIn back to false.
        m_appState->session().postUserDidLogin();
        QVERIFY(m_appState->isLoggedIn());
        QVERIFY(shows<ProgressView>(root));
        QTRY_VERIFY_WITH_TIMEOUT(m_appState->isInitialized(), 30'000);
        QVERIFY(!m_appState->isLoggedIn());
        QVERIFY(shows<LoginView>(root));
    }

    void signingOutClosesTheOpenProject()
    {
        storeSession({ "t", "u1", "n", "m" });
        RootContent root(*m_appState, m_owner->viewModels(), m_owner->stills());
        root.show();
        QTRY_VERIFY_WITH_TIMEOUT(shows<ProjectListView>(root), 30'000);

        m_projectState->openProject(QStringLiteral("p1"));
        // Opening a project switches the screen at once, without a turn of the event loop.
        QVERIFY(shows<EditView>(root));
        // QPointer becomes null when the editor is deleted, which shows that the screen was
        // dropped rather than kept.
        QPointer<QWidget> edit = root.currentScreen();

        // The next user must not find the previous one's project open.
        m_session->logout();
        QVERIFY(shows<LoginView>(root));
        QVERIFY(!m_projectState->isProjectOpen());
        QCOMPARE(m_projectState->currentProjectId(), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(
            !edit, 30'000); // the old screen is gone once control returns to the event loop

        // The same screen stays while the choice stays, however often a flag is assigned.
        QWidget* login = root.currentScreen();
        // Assigning the values already held must leave the same screen object in place, not a new
        // one.
        m_appState->setIsLoggedIn(false);
        m_appState->setIsInitialized(true);
        QCOMPARE(root.currentScreen(), login);

        m_appState->session().postUserDidLogin();
        QVERIFY(shows<ProjectListView>(root));
    }

    void everyAssignmentIsAnnounced()
    {
        QSignalSpy loggedIn(m_appState.get(), &AppState::isLoggedInChanged);
        QSignalSpy initialized(m_appState.get(), &AppState::isInitializedChanged);
        m_appState->setIsLoggedIn(false);
        // A repeated, unchanged value still emits, so two false assignments give two signals.
        m_appState->setIsLoggedIn(false);
        m_appState->setIsInitialized(true);
        QCOMPARE(loggedIn.size(), 2);
        QCOMPARE(initialized.size(), 1);

        QSignalSpy projectId(m_projectState, &ProjectViewModel::currentProjectIdChanged);
        QSignalSpy open(m_projectState, &ProjectViewModel::isProjectOpenChanged);
        m_projectState->openProject(QStringLiteral("p"));
        m_projectState->openProject(QStringLiteral("p"));
        m_projectState->closeProject();
        // Opening the same project twice and then closing it counts three announcements for each
        // property.
        QCOMPARE(projectId.size(), 3);
        QCOMPARE(open.size(), 3);
    }

    void onlyTheFirstWindowGetsTheDelegatesSizes()
    {
        AppDelegate delegate;
        RootContent first(*m_appState, m_owner->viewModels(), m_owner->stills());
        first.show();
        // The delegate acts on the window already shown: it sets 1200 by 800 as both the size and
        // the minimum, and leaves the maximum open.
        delegate.applicationDidFinishLaunching();
        QCOMPARE(first.size(), QSize(1200, 800));
        QCOMPARE(first.minimumSize(), QSize(1200, 800));
        QCOMPARE(first.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        // A resize below the minimum is clamped back to 1200 by 800, while a larger one is kept.
        first.resize(1100, 700);
        QCOMPARE(first.size(), QSize(1200, 800));
        first.resize(1500, 900);
        QCOMPARE(first.size(), QSize(1500, 900));

        RootContent later(*m_appState, m_owner->viewModels(), m_owner->stills());
        later.show();
        later.resize(600, 400);
        // The second window never got the delegate's sizes, so 600 by 400 is clamped only to the
        // screen's 1080 by 800.
        QCOMPARE(later.size(), QSize(1080, 800)); // only the screen's own lower bound
    }

    void delegateWithoutAWindowDoesNothing()
    {
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching();
        // With no window shown, the delegate must not create one.
        QVERIFY(QGuiApplication::topLevelWindows().isEmpty());
    }

    void appShowsOneUntitledWindowAndSizesItOnceLaunched()
    {
        ZeloxApp app(*m_owner);
        RootContent& window = app.window();
        QVERIFY(window.isVisible());
        QVERIFY(window.isWindow());
        QCOMPARE(window.windowTitle(), QString());
        QVERIFY(shows<ProgressView>(window));
        // The minimum is applied only once launching has finished, after the window is already
        // visible.
        QVERIFY(window.minimumSize() != QSize(1200, 800)); // not before launching has finished
        QTRY_COMPARE_WITH_TIMEOUT(window.minimumSize(), QSize(1200, 800), 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(shows<LoginView>(window), 30'000);

        // The shared current project is the one the root content follows.
        m_owner->viewModels().projectViewModel().openProject(QStringLiteral("p2"));
        // The project was opened while signed out, so signing in leads straight to the editor and
        // not to the list.
        m_appState->session().postUserDidLogin();
        QVERIFY(shows<EditView>(window));
        m_owner->viewModels().projectViewModel().closeProject();
        QVERIFY(shows<ProjectListView>(window));
    }
};

QTEST_MAIN(TestRootContent)
#include "TestRootContent.moc"
