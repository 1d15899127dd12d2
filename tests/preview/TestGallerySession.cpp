// needs: secret-service (the app's session token is kept where the app keeps it)
// The gallery's screens keep a session of their own: signing out in a preview leaves the session
// the app stored (its settings and its secret) as it was.
#include "client/KeychainSecretStore.h"
#include "client/SessionManager.h"
#include "preview/PreviewCatalog.h"
#include "preview/PreviewEnvironment.h"
#include "preview/view/user/ProfileViewPreview.h"
#include "support/TaskRunner.h"
#include "support/TestLogs.h"
#include "view/user/ProfileView.h"
#include "viewmodel/AppOwner.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {
const QString APP_NAME = QStringLiteral("ZeloX"); // the app's organisation and application name

// Whether the app, started now, would find its user signed in.
bool appSignedIn()
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, APP_NAME, APP_NAME);
    TestLogs logs;
    KeychainSecretStore secrets(logs.client, APP_NAME);
    SessionManager app(settings, secrets, logs.client, logs.biz);
    TaskRunner::run(app.loadSecrets());
    return app.isLoggedIn() && app.getUserConfig().userName() == QStringLiteral("名字");
}
} // namespace

class TestGallerySession : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The screens over the shared view models talk to a closed port, never to a real server.
        qputenv("ZELOX_API_BASE_URL", "http://127.0.0.1:9");
    }

    void signingOutInAPreviewLeavesTheAppSignedIn()
    {
        QSettings appSettings(QSettings::NativeFormat, QSettings::UserScope, APP_NAME, APP_NAME);
        TestLogs logs;
        KeychainSecretStore appSecrets(logs.client, APP_NAME);
        SessionManager app(appSettings, appSecrets, logs.client, logs.biz);
        app.saveSession(QStringLiteral("token-of-the-app"), QStringLiteral("u1"), QStringLiteral("名字"),
            QStringLiteral("13800138000"));
        QTRY_VERIFY_WITH_TIMEOUT(appSignedIn(), 10'000);

        // The gallery starts, shows the account sheet, and its sign-out is confirmed.
        PreviewEnvironment::nameTheProgram();
        AppOwner owner;
        const PreviewCatalog::Entry* entry = PreviewCatalog::find(QStringLiteral("ProfileView"));
        QVERIFY(entry);
        std::unique_ptr<QWidget> window(entry->make(owner));
        window->show();
        auto* preview = qobject_cast<ProfileViewPreview*>(window.get());
        QVERIFY(preview);
        QSignalSpy signedOut(&owner.session(), &SessionManager::userDidLogout);
        preview->view()->signOutButton()->click();
        QMessageBox* confirmation = preview->view()->confirmation();
        QVERIFY(confirmation);
        QPushButton* signOut = nullptr;
        for (QAbstractButton* button : confirmation->buttons()) {
            if (confirmation->buttonRole(button) == QMessageBox::DestructiveRole)
                signOut = qobject_cast<QPushButton*>(button);
        }
        QVERIFY(signOut);
        signOut->click();
        QTRY_COMPARE_WITH_TIMEOUT(signedOut.count(), 1, 10'000);
        // One more call through the preview's secret store: its removal of the token has gone through.
        TaskRunner::run(owner.session().secretStore().read(SessionManager::sessionTokenKey));

        QVERIFY(appSignedIn());
        window.reset();
    }
};

QTEST_MAIN(TestGallerySession)
#include "TestGallerySession.moc"
