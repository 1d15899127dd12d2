/*
 * Exercises the project list screen and its account sheet with Qt Test, driving real widgets
 * against fake clients or, in one test, a local HTTP server. Before each test, init builds a fresh
 * fixture plus a project list view model and a profile view model on top of it, and cleanup
 * destroys them in reverse order. shownScreen builds the screen on those view models and the
 * owner's project view model, and showing it is what starts a list load. The tests cover reloads
 * on each showing, replies that arrive after their showing ended, a one-line failure notice over
 * the grid, the account sheet's presented flag, its loading and failure states, a confirmed
 * sign-out, and the points text format.
 */
#include "client/SessionManager.h"
#include "client/zelo/ProjectClient.h"
#include "support/TestHttpServer.h"
#include "support/TestOwner.h"
#include "support/TestSession.h"
#include "view/FakeClients.h"
#include "view/common/PresentedFlag.h"
#include "view/common/ProgressView.h"
#include "view/common/SheetPresenter.h"
#include "view/common/TopNavBar.h"
#include "view/project/CombinedProjectList.h"
#include "view/project/ProjectCard.h"
#include "view/project/ProjectCreateCard.h"
#include "view/project/ProjectListView.h"
#include "view/user/ProfileInfoRow.h"
#include "view/user/ProfileView.h"
#include "viewmodel/ViewModeRegister.h"
#include "viewmodel/project/ProjectListViewModel.h"
#include "viewmodel/user/ProfileViewModel.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

class TestProjectListView : public QObject {
    Q_OBJECT

    TestOwner m_owner;
    // Holds the fake clients and session that both view models reference, so it must outlive them;
    // cleanup resets it last.
    std::unique_ptr<FakeClients::Fixture> m_fixture;
    std::unique_ptr<ProjectListViewModel> m_projects;
    std::unique_ptr<ProfileViewModel> m_profile;

    // Returns null when the window is never exposed, so the caller's QVERIFY(screen) fails before
    // any click lands on an unmapped widget. Showing starts a list load, so callers can check
    // isLoading right after.
    std::unique_ptr<ProjectListView> shownScreen()
    {
        // The owner's project view model is the one the tiles use to open projects; the profile
        // view model feeds the account sheet.
        auto screen = std::make_unique<ProjectListView>(
            *m_projects, m_owner.owner.viewModels().projectViewModel(), *m_profile);
        screen->resize(1200, 800);
        screen->show();
        if (!QTest::qWaitForWindowExposed(screen.get()))
            return nullptr;
        return screen;
    }

    // Opens the account sheet with the top bar's profile button and waits for its figures.
    static ProfileView* openSheet(ProjectListView& screen)
    {
        QTest::mouseClick(screen.topNavBar()->profileButton(), Qt::LeftButton);
        QDialog* sheet = screen.profileSheet()->dialog();
        // A missing, hidden or non-window-modal dialog yields null, which makes the caller's
        // QVERIFY fail.
        if (!sheet || !sheet->isVisible() || sheet->windowModality() != Qt::WindowModal)
            return nullptr;
        return sheet->findChild<ProfileView*>();
    }

    // Joins each row's label and value with '=' in row order, so a whole sheet compares against
    // one string list.
    static QStringList rowTexts(const ProfileView& sheet)
    {
        QStringList texts;
        for (const ProfileInfoRow* row : sheet.rows())
            texts.append(row->labelText()->text() + QLatin1Char('=') + row->valueText()->text());
        return texts;
    }

    // The one visible line that tells of a failure, if any.
    static QLabel* failureLine(const QWidget& screen)
    {
        // Only visible labels count, so a failure label that stays in the widget tree but is
        // hidden reads as no failure; the first match is returned.
        for (QLabel* label : screen.findChildren<QLabel*>()) {
            if (label->isVisible() && label->text().contains(QStringLiteral("失败")))
                return label;
        }
        return nullptr;
    }

    // Appends a project with the given id and a fixed name to the fake's list, which the next list
    // request returns.
    static void item(QList<ProjectItem>& items, const QString& projId)
    {
        ProjectItem project;
        project.projId = projId;
        project.name = QStringLiteral("05-17");
        items.append(project);
    }

private slots:
    // Runs before every test function and every data row, so fake counters such as creations,
    // listReplies and profileRequests start from zero each time.
    void init()
    {
        m_fixture = std::make_unique<FakeClients::Fixture>();
        m_projects = std::make_unique<ProjectListViewModel>(m_fixture->projects, m_fixture->session);
        m_profile
            = std::make_unique<ProfileViewModel>(m_fixture->user, m_fixture->session, m_fixture->logouts);
    }

    // Reverse order of construction: the view models hold references into the fixture.
    void cleanup()
    {
        m_profile.reset();
        m_projects.reset();
        m_fixture.reset();
    }

    void listLoadsOnEveryAppearanceAndGrowsByTheCreateTile()
    {
        // Five projects give two rows, because the first row holds the create tile plus four
        // projects; p5 is then the first card of the second row.
        for (int i = 0; i < 5; ++i) {
            ProjectItem item;
            item.projId = QStringLiteral("p%1").arg(i + 1);
            item.name = QStringLiteral("05-1%1").arg(i);
            m_fixture->projects.items.append(item);
        }
        auto screen = shownScreen();
        QVERIFY(screen);
        // The list screen's top bar has no home button.
        QCOMPARE(screen->topNavBar()->homeButton(), nullptr);
        // The spinner lies over the middle of the scroll area while the list loads.
        QVERIFY(m_projects->isLoading());
        QVERIFY(screen->spinner()->isVisible());
        const QPoint middle = screen->scrollArea()->rect().center();
        QVERIFY(screen->spinner()->geometry().contains(middle));
        // Fake replies arrive asynchronously, hence waiting rather than checking once.
        QTRY_VERIFY_WITH_TIMEOUT(!m_projects->isLoading(), 30'000);
        QVERIFY(!screen->spinner()->isVisible());
        QCOMPARE(screen->grid()->rows().size(), 2);
        QCOMPARE(screen->grid()->rows()[1]->cards().first()->projId(), QStringLiteral("p5"));

        // One click on the create tile: one creation, then the list again with the new project.
        QTest::mouseClick(screen->grid()->rows()[0]->createCard(), Qt::LeftButton);
        // The click starts the creation at once: the counter is 1 before any event loop wait.
        QCOMPARE(m_fixture->projects.creations, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!m_projects->isLoading(), 30'000);
        // The creation is followed by a reload; six projects put p5 and the new one in the second
        // row.
        QTRY_COMPARE_WITH_TIMEOUT(screen->grid()->rows()[1]->cards().size(), 2, 30'000);
        // The new project's title is today's date formatted as month-day, as the compared value
        // shows.
        QCOMPARE(
            screen->grid()->rows()[1]->cards().last()->projTitle(), QDate::currentDate().toString("MM-dd"));

        // Shown again (after a project was open), the list loads again.
        screen->hide();
        // Clearing the fake list before showing again makes the next load return nothing: one row
        // holding only the create tile and no cards.
        m_fixture->projects.items.clear();
        screen->show();
        QVERIFY(m_projects->isLoading());
        QTRY_COMPARE_WITH_TIMEOUT(screen->grid()->rows().size(), 1, 30'000);
        QCOMPARE(screen->grid()->rows()[0]->cards().size(), 0);
    }

    // A load belongs to the showing that started it: a reply that comes back after the screen
    // was hidden or went away changes nothing.
    void aLoadEndsWithItsScreen()
    {
        item(m_fixture->projects.items, QStringLiteral("p1"));
        auto screen = shownScreen();
        QVERIFY(screen);
        QVERIFY(m_projects->isLoading());
        // Hidden while its load is pending; when that reply comes back (listReplies reaches 1),
        // the project list must still be empty.
        screen->hide();
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->projects.listReplies, 1, 30'000);
        QVERIFY(m_projects->projects().isEmpty());

        // Shown again, it loads again, and this time the reply is its own.
        screen->show();
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->projects.listReplies, 2, 30'000);
        QTRY_COMPARE_WITH_TIMEOUT(m_projects->projects().size(), 1, 30'000);

        // A second project is added and the screen is hidden, shown and destroyed while the third
        // load is pending, so that reply must leave the count at 1.
        item(m_fixture->projects.items, QStringLiteral("p2"));
        screen->hide();
        screen->show();
        screen.reset();
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->projects.listReplies, 3, 30'000);
        QCOMPARE(m_projects->projects().size(), 1);
    }

    // A list or a creation the server fails keeps the grid as it was, with one line over it until
    // a load succeeds; each showing tries again.
    void aFailureShowsOneLineOverTheGrid()
    {
        // Uses a real ProjectClient over NetworkClient against a local server, so failures come
        // from HTTP status codes rather than fake flags. The session is saved first so the
        // requests go out signed in.
        TestSession s;
        s.session.saveSession(QStringLiteral("token"), QStringLiteral("u1"), QStringLiteral("小明"),
            QStringLiteral("13800138000"));
        TestHttpServer server;
        NetworkClient api(server.baseUrl(), s.session);
        ProjectClient client(api);
        // Declared before the screen, so the screen, a later local, is destroyed first.
        ProjectListViewModel vm(client, s.session);
        const QString list = QStringLiteral("/api/v0/project/list");
        // Wraps item objects in the list reply envelope the client parses.
        const auto listOf = [](const QByteArray& items) {
            return TestHttpServer::json(R"({"requestId":"r","data":{"total":1,"items":[)" + items + "]}}");
        };
        const QByteArray first = R"({"projId":"p1","name":"05-17","imageCount":0,"videoCount":0,)"
                                 R"("createTime":"2025-05-17T08:00:00Z","subject":""})";
        const QByteArray second = R"({"projId":"p2","name":"05-18","imageCount":0,"videoCount":0,)"
                                  R"("createTime":"2025-05-18T08:00:00Z","subject":""})";
        server.setReply(list, listOf(first));
        ProjectListView screen(vm, m_owner.owner.viewModels().projectViewModel(), *m_profile);
        screen.resize(1200, 800);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_VERIFY_WITH_TIMEOUT(!vm.isLoading(), 30'000);
        QCOMPARE(screen.grid()->rows()[0]->cards().size(), 1);
        QCOMPARE(failureLine(screen), nullptr);

        // A 500 with an HTML body; hiding and showing retries the list, which then fails.
        server.setReply(list, TestHttpServer::json("<html>oops</html>", 500));
        screen.hide();
        screen.show();
        QTRY_VERIFY_WITH_TIMEOUT(failureLine(screen), 30'000);
        QVERIFY(!vm.isLoading());
        QCOMPARE(failureLine(screen)->text(), QStringLiteral("项目列表加载失败，请稍后重试"));
        // The label is plain text, so its content is never rendered as rich text.
        QCOMPARE(failureLine(screen)->textFormat(), Qt::PlainText);
        // The failed load left the grid as it was: p1 is still shown.
        QCOMPARE(screen.grid()->rows()[0]->cards().first()->projId(), QStringLiteral("p1"));
        // Over the grid: in the band above the tiles, centred.
        const QRect line(failureLine(screen)->mapTo(&screen, QPoint(0, 0)), failureLine(screen)->size());
        const QRect tile(screen.grid()->rows()[0]->createCard()->mapTo(&screen, QPoint(0, 0)),
            screen.grid()->rows()[0]->createCard()->size());
        QVERIFY(line.bottom() < tile.top());
        QVERIFY(line.top() > screen.topNavBar()->geometry().bottom());
        // One pixel of slack allows for integer rounding when centring.
        QVERIFY(qAbs(line.center().x() - screen.width() / 2) <= 1);

        // A failing creation replaces the line's text with the creation failure message and ends
        // loading.
        server.setReply(QStringLiteral("/api/v0/project/create"), TestHttpServer::json("", 500));
        QTest::mouseClick(screen.grid()->rows()[0]->createCard(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(
            failureLine(screen)->text(), QStringLiteral("创建项目失败，请稍后重试"), 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.isLoading(), 30'000);

        // A successful load with two items fills the grid and removes the line, so the line lasts
        // only until a load succeeds.
        server.setReply(list, listOf(first + "," + second));
        screen.hide();
        screen.show();
        QTRY_COMPARE_WITH_TIMEOUT(screen.grid()->rows()[0]->cards().size(), 2, 30'000);
        QTRY_COMPARE_WITH_TIMEOUT(failureLine(screen), nullptr, 30'000);
    }

    void sheetFollowsItsFlagBothWays()
    {
        auto screen = shownScreen();
        QVERIFY(screen);
        // The screen owns the flag; opening the sheet raises it, and the back button or Escape
        // lowers it.
        PresentedFlag& presented = screen->isProfileViewPresented();
        ProfileView* sheet = openSheet(*screen);
        QVERIFY(sheet);
        QVERIFY(presented.value());
        // Loading: the spinner, and the back button.
        QVERIFY(sheet->showsSpinner());
        QVERIFY(sheet->backButton()->isVisible());
        QCOMPARE(m_fixture->user.profileRequests, 0); // the sign-in is checked first
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->showsSpinner(), 30'000);
        QCOMPARE(m_fixture->user.profileRequests, 1);
        QVERIFY(!sheet->isLoggingOut());
        // Row order is fixed: user, membership type, edit points, monthly points, membership date.
        QCOMPARE(rowTexts(*sheet),
            (QStringList { QStringLiteral("用户=13800138000"), QStringLiteral("会员类型=月卡会员"),
                QStringLiteral("剪辑点数=12/300"), QStringLiteral("月卡点数=300/300"),
                QStringLiteral("会员日期=2025-06-30") }));
        for (const ProfileInfoRow* row : sheet->rows())
            QCOMPARE(row->valueText()->textFormat(), Qt::PlainText);

        // The back button closes the sheet through the flag and posts nothing.
        QSignalSpy loggedOut(&m_fixture->session, &SessionManager::userDidLogout);
        // A QPointer turns null once the dialog is deleted, so waiting on !dialog checks the sheet
        // was destroyed, not only hidden.
        QPointer<QDialog> dialog = screen->profileSheet()->dialog();
        QTest::mouseClick(sheet->backButton(), Qt::LeftButton);
        // The flag drops at once on the click; the dialog goes away later, hence the wait.
        QVERIFY(!presented.value());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, 30'000);
        QCOMPARE(loggedOut.size(), 0);

        // Each appearance loads once more; Escape closes the sheet and lowers the flag.
        sheet = openSheet(*screen);
        QVERIFY(sheet);
        // Each opening asks for the profile again, so this is the second request.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->user.profileRequests, 2, 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->showsSpinner(), 30'000);
        dialog = screen->profileSheet()->dialog();
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(!presented.value());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, 30'000);
        // Closing with Escape starts no further request.
        QCOMPARE(m_fixture->user.profileRequests, 2);
    }

    // A load that hangs never holds the user: the sheet can be left while the spinner shows.
    void theSheetCanBeLeftWhileItLoads_data()
    {
        // Chooses between leaving with the back button and leaving with Escape.
        QTest::addColumn<bool>("escape");
        QTest::newRow("返回") << false;
        QTest::newRow("Escape") << true;
    }
    void theSheetCanBeLeftWhileItLoads()
    {
        QFETCH(bool, escape);
        // A one-hour delay keeps the profile load pending for the whole test.
        m_fixture->user.delayMs = 3'600'000;
        auto screen = shownScreen();
        QVERIFY(screen);
        PresentedFlag& presented = screen->isProfileViewPresented();
        ProfileView* sheet = openSheet(*screen);
        QVERIFY(sheet);
        QVERIFY(sheet->showsSpinner());
        QPointer<QDialog> dialog = screen->profileSheet()->dialog();
        if (escape) {
            // Where the user's key goes: the window that has the keyboard.
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), dialog.data(), 30'000);
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : QApplication::activeWindow(), Qt::Key_Escape);
        } else
            QTest::mouseClick(sheet->backButton(), Qt::LeftButton);
        QVERIFY(!presented.value());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, 30'000);
        // The fakes must not answer after the test.
        QTRY_VERIFY_WITH_TIMEOUT(!m_projects->isLoading(), 30'000);
    }

    // Figures that could not be loaded are not shown as empty ones.
    void aFailedLoadSaysSoOnTheSheet()
    {
        // The fake profile request fails while this is set.
        m_fixture->user.failProfile = true;
        auto screen = shownScreen();
        QVERIFY(screen);
        ProfileView* sheet = openSheet(*screen);
        QVERIFY(sheet);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->showsSpinner(), 30'000);
        QVERIFY(sheet->showsLoadFailure());
        // After a failure the figure rows are hidden inside the sheet, while sign-out and back
        // stay usable.
        QVERIFY(!sheet->rows().first()->isVisibleTo(sheet));
        QVERIFY(sheet->signOutButton()->isVisible());
        QVERIFY(sheet->backButton()->isVisible());

        // The next appearance that loads shows the figures again.
        m_fixture->user.failProfile = false;
        QPointer<QDialog> dialog = screen->profileSheet()->dialog();
        QTest::mouseClick(sheet->backButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, 30'000);
        sheet = openSheet(*screen);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->showsSpinner(), 30'000);
        QVERIFY(!sheet->showsLoadFailure());
        QVERIFY(sheet->rows().first()->isVisibleTo(sheet));
        QTRY_VERIFY_WITH_TIMEOUT(!m_projects->isLoading(), 30'000);
    }

    void signOutAsksFirstAndSignsOutOnlyWhenConfirmed()
    {
        auto screen = shownScreen();
        QVERIFY(screen);
        ProfileView* sheet = openSheet(*screen);
        QVERIFY(sheet);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->showsSpinner(), 30'000);
        QSignalSpy loggedOut(&m_fixture->session, &SessionManager::userDidLogout);

        // Clicks sign-out and returns the box only if it is visible, the sheet is in its
        // logging-out state, and the title and text match; any mismatch gives null.
        const auto confirmation = [&]() -> QMessageBox* {
            QTest::mouseClick(sheet->signOutButton(), Qt::LeftButton);
            QMessageBox* box = sheet->confirmation();
            if (!box || !box->isVisible() || !sheet->isLoggingOut()
                || box->windowTitle() != QStringLiteral("确认退出")
                || box->text() != QStringLiteral("确定要退出登录吗？"))
                return nullptr;
            return box;
        };
        // Finds a button by its visible text, or null.
        const auto button = [](QMessageBox* box, const QString& text) -> QAbstractButton* {
            for (QAbstractButton* b : box->buttons())
                if (b->text() == text)
                    return b;
            return nullptr;
        };

        QMessageBox* box = confirmation();
        QVERIFY(box);
        // Exactly two buttons: cancel with RejectRole and confirm with DestructiveRole.
        QCOMPARE(box->buttons().size(), 2);
        QCOMPARE(box->buttonRole(button(box, QStringLiteral("取消"))), QMessageBox::RejectRole);
        QCOMPARE(box->buttonRole(button(box, QStringLiteral("退出"))), QMessageBox::DestructiveRole);
        // Cancelling leaves the sheet open and signed in, with no logout sent and the logging-out
        // state cleared.
        QTest::mouseClick(button(box, QStringLiteral("取消")), Qt::LeftButton);
        QVERIFY(!sheet->isLoggingOut());
        QVERIFY(screen->isProfileViewPresented().value());
        QCOMPARE(m_fixture->user.logouts, 0);
        QVERIFY(m_fixture->session.isLoggedIn());

        box = confirmation();
        QVERIFY(box);
        // Confirming lowers the sheet's flag and counts one server logout at once; the stored
        // session is cleared afterwards.
        QTest::mouseClick(button(box, QStringLiteral("退出")), Qt::LeftButton);
        QVERIFY(!screen->isProfileViewPresented().value());
        QCOMPARE(m_fixture->user.logouts, 1);
        // The server hears of it first; then the stored session goes, announced once.
        QTRY_COMPARE_WITH_TIMEOUT(loggedOut.size(), 1, 30'000);
        QVERIFY(!m_fixture->session.isLoggedIn());
        // A further 100 ms wait checks that userDidLogout is not emitted a second time.
        QTest::qWait(100);
        QCOMPARE(loggedOut.size(), 1);
    }

    void pointsText_data()
    {
        // Usage and amount are joined with a slash as they are; zero and negative values are not
        // clamped or replaced.
        QTest::addColumn<qint64>("usage");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("some") << qint64(12) << qint64(300) << QStringLiteral("12/300");
        QTest::newRow("none") << qint64(0) << qint64(0) << QStringLiteral("0/0");
        QTest::newRow("negative") << qint64(-5) << qint64(300) << QStringLiteral("-5/300");
        QTest::newRow("large") << qint64(1234567) << qint64(9999999) << QStringLiteral("1234567/9999999");
    }

    void pointsText()
    {
        QFETCH(qint64, usage);
        QFETCH(qint64, amount);
        QFETCH(QString, text);
        // pointsText is static, so no sheet or window is needed.
        QCOMPARE(ProfileView::pointsText(usage, amount), text);
    }
};

QTEST_MAIN(TestProjectListView)
#include "TestProjectListView.moc"
