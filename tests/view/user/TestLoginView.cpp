/*
 * Drives a shown LoginView over a LoginViewModel built on fake user and session clients, typing
 * and clicking as a user would. Each test slot gets a fresh fixture and view model from init, and
 * cleanup tears both down. The tests check the code button's caption and countdown, that failures
 * come up as a one-button plain-text alert, and that sign-in needs the agreement box and passes
 * the texts unchanged. They also check that both links reach the desktop's URL handler with the
 * privacy policy address.
 */
#include "view/FakeClients.h"
#include "view/common/CustomTextField.h"
#include "view/user/LoginView.h"
#include "viewmodel/user/LoginViewModel.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// Records the addresses the desktop would open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Appended in call order, and compared whole, so both the count and the order of opens matter.
    QList<QUrl> opened;
public slots:
    // QDesktopServices::setUrlHandler calls this slot by the name "open", so renaming it breaks
    // the routing.
    void open(const QUrl& url) { opened.append(url); }
};

class TestLoginView : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClients::Fixture> m_fixture;
    std::unique_ptr<LoginViewModel> m_viewModel;

    // Returns null when the window is never exposed, which is why every caller QVERIFYs the result
    // before using it.
    std::unique_ptr<LoginView> shownScreen()
    {
        auto screen = std::make_unique<LoginView>(*m_viewModel);
        screen->resize(1080, 800);
        screen->show();
        if (!QTest::qWaitForWindowExposed(screen.get()))
            return nullptr;
        return screen;
    }

    // Key clicks add to whatever the entry already holds; nothing clears it first.
    static void type(CustomTextField* field, const QString& text)
    {
        field->entry()->setFocus();
        QTest::keyClicks(field->entry(), text);
    }

    // The alert's message, after closing it with its one button.
    static QString dismissAlert(LoginView& screen)
    {
        QMessageBox* alert = screen.alert();
        // Anything other than a visible, one-button, plain-text alert with this title gives a
        // marker string, so the caller's QCOMPARE fails and prints it.
        if (!alert || !alert->isVisible() || alert->windowTitle() != QStringLiteral("提示")
            || alert->buttons().size() != 1 || alert->textFormat() != Qt::PlainText)
            return QStringLiteral("<no alert>");
        const QString text = alert->text();
        // Clicking the only button closes the alert.
        QTest::mouseClick(alert->buttons().first(), Qt::LeftButton);
        return text;
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<FakeClients::Fixture>();
        // Rebuilt per test so the fake's records, such as smsRequests and logins, start empty.
        m_viewModel = std::make_unique<LoginViewModel>(m_fixture->user, m_fixture->session);
    }

    void cleanup()
    {
        // The view model goes first because it was built from the fixture's user and session.
        m_viewModel.reset();
        m_fixture.reset();
    }

    void codeButtonCaption_data()
    {
        QTest::addColumn<qint64>("countdown");
        QTest::addColumn<QString>("caption");
        QTest::newRow("60") << qint64(60) << QStringLiteral("60s");
        QTest::newRow("1") << qint64(1) << QStringLiteral("1s");
        // A zero countdown means none is running, so the idle caption shows.
        QTest::newRow("0") << qint64(0) << QStringLiteral("获取验证码");
    }

    void codeButtonCaption()
    {
        QFETCH(qint64, countdown);
        QFETCH(QString, caption);
        QCOMPARE(LoginView::codeButtonText(countdown), caption);
    }

    void codeButtonCountsDownAndIgnoresClicksMeanwhile()
    {
        auto screen = shownScreen();
        QVERIFY(screen);
        QCOMPARE(screen->codeButton()->text(), QStringLiteral("获取验证码"));
        type(screen->mobileField(), QStringLiteral("13800138000"));
        QTest::mouseClick(screen->codeButton(), Qt::LeftButton);
        QCOMPARE(m_fixture->user.smsRequests, QStringList { QStringLiteral("13800138000") });
        // The caption change is awaited; 60s is the first value of the countdown.
        QTRY_COMPARE_WITH_TIMEOUT(screen->codeButton()->text(), QStringLiteral("60s"), 30'000);
        QVERIFY(!screen->codeButton()->isEnabled());
        QVERIFY(screen->signInButton()->isEnabled()); // the sign-in button follows isLoading alone
        // The button is disabled now, so this click must not send a second request.
        QTest::mouseClick(screen->codeButton(), Qt::LeftButton);
        QCOMPARE(m_fixture->user.smsRequests.size(), 1);

        // A screen built anew starts empty and unticked, but shows the running countdown.
        auto again = std::make_unique<LoginView>(*m_viewModel);
        // A second view over the same view model: the entries and the tick belong to the view,
        // while the countdown lives in the view model.
        QCOMPARE(again->mobile(), QString());
        QCOMPARE(again->smsCode(), QString());
        QVERIFY(!again->agreedToTerms());
        // Only the suffix is checked, since the countdown may already have ticked below 60.
        QVERIFY(again->codeButton()->text().endsWith(QLatin1Char('s')));
        QVERIFY(!again->codeButton()->isEnabled());
    }

    void failuresComeUpAsAlerts()
    {
        auto screen = shownScreen();
        QVERIFY(screen);
        // The screen checks nothing: a malformed number goes to the view model, which refuses it.
        type(screen->mobileField(), QStringLiteral("1380013800"));
        QTest::mouseClick(screen->codeButton(), Qt::LeftButton);
        // The alert appears after the view model refuses the ten-digit number, so it is awaited.
        QTRY_VERIFY_WITH_TIMEOUT(screen->alert(), 30'000);
        QCOMPARE(dismissAlert(*screen), QStringLiteral("请输入正确的手机号"));
        // Dismissing the alert clears the view model's flag, which lets the next failure raise it
        // again.
        QVERIFY(!m_viewModel->showAlert());
        QVERIFY(m_fixture->user.smsRequests.isEmpty());

        // The next failure shows the alert again, with its own message.
        m_fixture->user.failSms = true;
        // This appends to the ten digits typed above, giving 13800138000, a valid number. The
        // failure therefore comes from failSms, not from the number check.
        type(screen->mobileField(), QStringLiteral("0"));
        QTest::mouseClick(screen->codeButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(screen->alert(), 30'000);
        QCOMPARE(dismissAlert(*screen), QStringLiteral("发送验证码失败"));
        // After a failed send, no countdown starts and the button is usable again.
        QCOMPARE(screen->codeButton()->text(), QStringLiteral("获取验证码"));
        QVERIFY(screen->codeButton()->isEnabled());
    }

    void signInNeedsTheAgreementAndPassesTheTextsAsTyped()
    {
        auto screen = shownScreen();
        QVERIFY(screen);
        // No limits: the entries take what is typed, spaces and length included.
        const QString mobile = QStringLiteral("13800138000");
        // Leading, inner and trailing spaces over fourteen digits, expected back exactly.
        const QString code = QStringLiteral(" 12 34 56 78 90 12 34 ");
        type(screen->mobileField(), mobile);
        type(screen->codeField(), code);
        QCOMPARE(screen->smsCode(), code);

        QTest::mouseClick(screen->signInButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(screen->alert(), 30'000);
        QCOMPARE(dismissAlert(*screen), QStringLiteral("请先同意用户协议和隐私政策"));
        QVERIFY(m_fixture->user.logins.isEmpty());
        QCOMPARE(screen->mobile(), mobile);
        QCOMPARE(screen->smsCode(), code);

        QTest::mouseClick(
            screen->agreementBox(), Qt::LeftButton, {}, screen->agreementBox()->rect().center());
        QVERIFY(screen->agreedToTerms());
        QTest::mouseClick(screen->signInButton(), Qt::LeftButton);
        // Exactly one login, carrying both texts as typed.
        QCOMPARE(m_fixture->user.logins, (QList<QStringList> { { mobile, code } }));
        // Busy: the sign-in button ignores clicks; the code button is not held back.
        QVERIFY(!screen->signInButton()->isEnabled());
        QVERIFY(screen->codeButton()->isEnabled());
        QTest::mouseClick(screen->signInButton(), Qt::LeftButton);
        QCOMPARE(m_fixture->user.logins.size(), 1);
        // Loading ends when the fake's login fails, which re-enables the button and raises "登录失败".
        QTRY_VERIFY_WITH_TIMEOUT(screen->signInButton()->isEnabled(), 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(screen->alert(), 30'000);
        QCOMPARE(dismissAlert(*screen), QStringLiteral("登录失败"));

        // An empty code goes too.
        screen->codeField()->setText(QString());
        // The agreement is still ticked, so an empty code is sent as it stands.
        QTest::mouseClick(screen->signInButton(), Qt::LeftButton);
        QCOMPARE(m_fixture->user.logins.last(), (QStringList { mobile, QString() }));
    }

    void bothLinksOpenThePolicyPage()
    {
        UrlRecorder recorder;
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
        auto screen = shownScreen();
        QVERIFY(screen);
        QTest::mouseClick(screen->userTermsLink(), Qt::LeftButton);
        QTest::mouseClick(screen->privacyLink(), Qt::LeftButton);
        // The handlers are unset before any comparison, because a failing QCOMPARE returns early
        // and would otherwise leave them routed to a recorder that is gone.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        const QUrl page(m_viewModel->privacyPolicyURL());
        // Both links must open this same page, once each.
        QCOMPARE(page.path(), QStringLiteral("/privacy_policy.html"));
        QCOMPARE(recorder.opened, (QList<QUrl> { page, page }));
        QCOMPARE(screen->userTermsLink()->text(), QStringLiteral("《用户使用协议》"));
        QCOMPARE(screen->privacyLink()->text(), QStringLiteral("《隐私政策》"));
    }
};

// QTEST_MAIN gives the widget tests a full application, which they need to show windows.
QTEST_MAIN(TestLoginView)
#include "TestLoginView.moc"
