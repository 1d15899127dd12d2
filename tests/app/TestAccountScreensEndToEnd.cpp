// needs: secret-service (the session token is kept where the app keeps it, so a restart can find it)
#include "app/AppState.h"
#include "app/RootContent.h"
#include "app/ZeloxApp.h"
#include "client/KeychainSecretStore.h"
#include "client/NetworkClient.h"
#include "client/SessionManager.h"
#include "client/zelo/PendingLogouts.h"
#include "client/zelo/UserClient.h"
#include "support/LogMark.h"
#include "support/StandinServer.h"
#include "support/TaskRunner.h"
#include "support/TestSession.h"
#include "view/common/CustomTextField.h"
#include "view/common/SheetPresenter.h"
#include "view/common/TopNavBar.h"
#include "view/edit/EditView.h"
#include "view/project/CombinedProjectList.h"
#include "view/project/ProjectCard.h"
#include "view/project/ProjectCreateCard.h"
#include "view/project/ProjectListView.h"
#include "view/user/LoginView.h"
#include "view/user/ProfileInfoRow.h"
#include "view/user/ProfileView.h"
#include "viewmodel/AppOwner.h"
#include "viewmodel/ViewModeRegister.h"
#include "viewmodel/user/LoginViewModel.h"

#include <QCheckBox>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {
template <typename Screen> Screen* shown(const RootContent& root)
{
    return qobject_cast<Screen*>(root.currentScreen());
}
} // namespace

// A person's road through the account screens against the stand-in, by typing and clicking.
class TestAccountScreensEndToEnd : public QObject {
    Q_OBJECT

    std::unique_ptr<StandinServer> m_server;
    std::unique_ptr<AppOwner> m_owner;

    // The code the stand-in "sent" to the number, from its output.
    QString smsCodeFor(const QString& mobile)
    {
        const QRegularExpression line(QStringLiteral("SMS code for %1: (\\d+)").arg(mobile));
        QString code;
        for (auto it = line.globalMatch(m_server->output()); it.hasNext();)
            code = it.next().captured(1);
        return code;
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<StandinServer>();
        // As the app names itself, before anything reads the session: its settings file and secrets.
        QCoreApplication::setOrganizationName(QStringLiteral("ZeloX"));
        QCoreApplication::setApplicationName(QStringLiteral("ZeloX"));
        // Before the owner makes the clients.
        qputenv("ZELOX_API_BASE_URL", m_server->baseUrl().toUtf8());
        m_owner = std::make_unique<AppOwner>();
    }

    void policyLinkLeadsToAPageOfTheServer()
    {
        const QUrl page(m_owner->viewModels().loginViewModel().privacyPolicyURL());
        QCOMPARE(page.adjusted(QUrl::RemovePath).toString(), m_server->baseUrl());
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(page)));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 30'000);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY(reply->header(QNetworkRequest::ContentTypeHeader)
                    .toString()
                    .startsWith(QStringLiteral("text/html")));
        QVERIFY(QString::fromUtf8(reply->readAll()).contains(QStringLiteral("隐私政策")));
    }

    void signInCreateOpenAndSignOut()
    {
        ViewModeRegister& models = m_owner->viewModels();
        auto app = std::make_unique<ZeloxApp>(*m_owner);
        RootContent& root = app->window();
        QTRY_VERIFY_WITH_TIMEOUT(shown<LoginView>(root), 30'000);
        LoginView* login = shown<LoginView>(root);

        // Sign in: number, code from the "SMS", agreement, sign-in.
        const QString mobile = StandinServer::TEST_MOBILE;
        login->mobileField()->entry()->setFocus();
        QTest::keyClicks(login->mobileField()->entry(), mobile);
        QTest::mouseClick(login->codeButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(login->codeButton()->text(), QStringLiteral("60s"), 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(!smsCodeFor(mobile).isEmpty(), 30'000);
        login->codeField()->entry()->setFocus();
        QTest::keyClicks(login->codeField()->entry(), smsCodeFor(mobile));
        QTest::mouseClick(login->agreementBox(), Qt::LeftButton, {}, login->agreementBox()->rect().center());
        QTest::mouseClick(login->signInButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(shown<ProjectListView>(root), 30'000);
        QVERIFY(m_owner->session().isLoggedIn());

        // The list of a new user: only the create tile. Create a project and see it come.
        ProjectListView* list = shown<ProjectListView>(root);
        QTRY_VERIFY_WITH_TIMEOUT(!models.projectListViewModel().isLoading(), 30'000);
        QCOMPARE(list->grid()->rows()[0]->cards().size(), 0);
        QTest::mouseClick(list->grid()->rows()[0]->createCard(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(list->grid()->rows()[0]->cards().size(), 1, 30'000);
        ProjectCard* card = list->grid()->rows()[0]->cards().first();
        QCOMPARE(card->projTitle(), QDate::currentDate().toString(QStringLiteral("MM-dd")));
        const QString projId = card->projId();

        // Open it: the editing screen comes. Home again: a fresh list, loaded again.
        QTest::mouseDClick(card, Qt::LeftButton, {}, QPoint(98, 98));
        QVERIFY(models.projectViewModel().isProjectOpen());
        QCOMPARE(models.projectViewModel().currentProjectId(), projId);
        QVERIFY(shown<EditView>(root));
        models.projectViewModel().closeProject(); // what the editing screen's home button does
        list = shown<ProjectListView>(root);
        QVERIFY(list);
        QTRY_VERIFY_WITH_TIMEOUT(!models.projectListViewModel().isLoading(), 30'000);
        QCOMPARE(list->grid()->rows()[0]->cards().first()->projId(), projId);

        // The account sheet shows the user's number; sign out and confirm.
        QTest::mouseClick(list->topNavBar()->profileButton(), Qt::LeftButton);
        QVERIFY(list->profileSheet()->dialog());
        ProfileView* sheet = list->profileSheet()->dialog()->findChild<ProfileView*>();
        QVERIFY(sheet);
        QTRY_COMPARE_WITH_TIMEOUT(sheet->rows()[0]->valueText()->text(), mobile, 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->showsSpinner(), 30'000);
        QTest::mouseClick(sheet->signOutButton(), Qt::LeftButton);
        QMessageBox* confirmation = sheet->confirmation();
        QVERIFY(confirmation);
        QAbstractButton* signOut = nullptr;
        for (QAbstractButton* button : confirmation->buttons())
            if (button->text() == QStringLiteral("退出"))
                signOut = button;
        QVERIFY(signOut);
        QTest::mouseClick(signOut, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(shown<LoginView>(root), 30'000);

        // A fresh sign-in screen (the first sign-in's countdown is over), and nothing of the first
        // user in any view model.
        login = shown<LoginView>(root);
        QCOMPARE(login->mobile(), QString());
        QCOMPARE(login->smsCode(), QString());
        QCOMPARE(login->codeButton()->text(), QStringLiteral("获取验证码"));
        QVERIFY(login->codeButton()->isEnabled());
        QVERIFY(!login->agreedToTerms());
        QVERIFY(!m_owner->session().isLoggedIn());
        QVERIFY(models.projectListViewModel().projects().isEmpty());
        const ProfileViewModel& profile = models.profileViewModel();
        QCOMPARE(profile.userName(), QString());
        QCOMPARE(profile.mobile(), QString());
        QCOMPARE(profile.memberType(), QString());
        QCOMPARE(profile.pointUsage(), 0);
        QCOMPARE(profile.pointAmount(), 0);
        QCOMPARE(profile.endTime(), QString());
        QVERIFY(!models.projectViewModel().isProjectOpen());
        QCOMPARE(models.projectViewModel().currentProjectId(), std::nullopt);
        QVERIFY(models.editViewModel().messages().isEmpty());

        // Restarted over the same settings and secret store, the app still asks for a sign-in.
        app.reset();
        AppOwner restarted;
        ZeloxApp again(restarted);
        QTRY_VERIFY_WITH_TIMEOUT(again.appState().isInitialized(), 30'000);
        QVERIFY(!again.appState().isLoggedIn());
        QVERIFY(shown<LoginView>(again.window()));
    }

    // A session the server no longer knows (it expired, or ended elsewhere) leads back to the
    // sign-in screen at the first refused request, instead of showing an empty account.
    void aSessionTheServerRefusesLeadsBackToSignIn()
    {
        const LoginResponse login = m_server->signIn(m_owner->session());
        // Stored where a restart finds it.
        KeychainSecretStore keychain(m_owner->clientLog());
        QTRY_COMPARE_WITH_TIMEOUT(TaskRunner::run(keychain.read(SessionManager::sessionTokenKey)),
            std::optional<QString>(login.sessionToken), 10000);
        {
            // The server ends the session, as its expiry does.
            TestSession elsewhere;
            elsewhere.session.saveSession(login.sessionToken, login.id, login.userName, login.mobile);
            NetworkClient api(m_server->baseUrl(), elsewhere.session);
            UserClient users(api);
            TaskRunner::run(users.logout(login.sessionToken));
        }
        const LogMark log(m_owner->bizLog());
        QSignalSpy signOuts(&m_owner->session(), &SessionManager::userDidLogout);

        // Restarted, the app takes the stored session; the project list's load is refused.
        auto app = std::make_unique<ZeloxApp>(*m_owner);
        QTRY_VERIFY_WITH_TIMEOUT(app->appState().isInitialized(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(shown<LoginView>(app->window()), 10000);
        QVERIFY(m_server->output().contains(QStringLiteral("POST /api/v0/project/list -> 401")));
        QCOMPARE(signOuts.size(), 1);
        QVERIFY(!m_owner->session().isLoggedIn());
        QCOMPARE(m_owner->session().getUserConfig().sessionToken(), std::nullopt);
        QVERIFY(!m_owner->session().settings().contains(SessionManager::configKey));
        const QStringList errors = log.since().filter(QStringLiteral("ERROR"));
        QCOMPARE(
            errors, QStringList { QStringLiteral("ERROR USER session rejected by the server, signed out") });
        QVERIFY(m_owner->viewModels().projectListViewModel().projects().isEmpty());
    }

    // An earlier run kept the logout of a session that the server then handed back at a new
    // sign-in: the next start forgets it unsent, once it knows the stored session, and the user
    // stays signed in.
    void theStartNeverEndsTheSessionSignedInNow()
    {
        const LoginResponse login = m_server->signIn(m_owner->session());
        KeychainSecretStore keychain(m_owner->clientLog());
        QTRY_COMPARE_WITH_TIMEOUT(TaskRunner::run(keychain.read(SessionManager::sessionTokenKey)),
            std::optional<QString>(login.sessionToken), 10000);
        const QJsonArray kept { login.sessionToken };
        TaskRunner::run(keychain.write(
            PendingLogouts::storeKey, QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact))));
        const qsizetype outputBefore = m_server->output().size();

        // Restarted: the session and the kept list are read from where the app keeps them.
        AppOwner restarted;
        ZeloxApp app(restarted);
        QTRY_VERIFY_WITH_TIMEOUT(app.appState().isInitialized(), 30'000);
        QTRY_COMPARE_WITH_TIMEOUT(
            TaskRunner::run(keychain.read(PendingLogouts::storeKey)), std::optional<QString>(), 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(shown<ProjectListView>(app.window()), 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(!restarted.viewModels().projectListViewModel().isLoading(), 30'000);
        const QString output = m_server->output().mid(outputBefore);
        QVERIFY2(!output.contains(QStringLiteral("/users/logout")), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("POST /api/v0/project/list -> 200")), qPrintable(output));
        QVERIFY(restarted.session().isLoggedIn());
    }
};

QTEST_MAIN(TestAccountScreensEndToEnd)
#include "TestAccountScreensEndToEnd.moc"
