// The editing screen: what a newly opened project shows, the home button closing the project, the
// account sheet over the screen leaving the work as it was, and the toolbox keeping its 120 pixels
// and margins whatever the window's height.
#include "support/OfflineEditSession.h"
#include "view/common/TopNavBar.h"
#include "view/edit/EditView.h"
#include "view/edit/PlayerView.h"
#include "view/edit/Shots.h"
#include "view/edit/Toolbox.h"
#include "view/user/ProfileView.h"
#include "viz/TavorinScrollView.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

// Each slot builds its own OfflineEditSession and EditView, so no state carries from one test to
// the next. The view is declared after the session and is therefore destroyed first, before the
// models it was given.
class TestEditView : public QObject {
    Q_OBJECT

private slots:
    void aNewlyOpenedProjectShowsTheHintAnEmptyConversationAndBothBarButtons()
    {
        OfflineEditSession s;
        s.project.openProject(QStringLiteral("p1"));
        EditView view(s.edit, s.project, s.player, s.profile, s.stills);
        // The window is 1280 pixels wide, and the player column takes a fixed 600 of them, as
        // checked below.
        view.resize(1280, 860);
        view.show();
        // Positions are read from laid-out widgets, so the test waits until the window is mapped
        // before any geometry is compared.
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // No movie has been loaded yet, so the player column shows its hint and not the player.
        QVERIFY(!view.playerView()->showsPlayer());
        QCOMPARE(view.playerView()->width(), 600);
        QVERIFY(view.conversation()->messages().isEmpty());
        QVERIFY(view.toolbox()->isVisible());
        QToolButton* home = view.topNavBar()->homeButton();
        QToolButton* profile = view.topNavBar()->profileButton();
        QVERIFY(home && home->isVisible() && profile->isVisible());
        // Both buttons are mapped into the view's coordinates so that their x positions can be
        // compared even if their parents differ.
        QVERIFY(home->mapTo(&view, QPoint()).x() < profile->mapTo(&view, QPoint()).x());
        // Player left, conversation and toolbox right, the whole centred in the window.
        const QRect player = view.playerView()->geometry();
        // geometry() is relative to the parent widget, so the conversation's origin is mapped into
        // the view before it is compared with the player.
        const QRect conversation(view.conversation()->mapTo(&view, QPoint()), view.conversation()->size());
        QVERIFY(player.right() < conversation.left());
        // The left margin is compared with the right one. For example, at width 1280, with the
        // player's left edge at 40 and the conversation's right edge at 1199, the right margin is
        // 1280 - 1 - 1199 = 80. The difference is 40, which is just inside the tolerance.
        QVERIFY(qAbs(player.left() - (view.width() - 1 - conversation.right())) <= 40);
        Shots::save(view.grab(), QStringLiteral("edit-view"));
    }

    void theHomeButtonClosesTheProjectAtOnce()
    {
        OfflineEditSession s;
        s.project.openProject(QStringLiteral("p1"));
        EditView view(s.edit, s.project, s.player, s.profile, s.stills);
        view.show();
        // Text is put in the input before the click, so the check below shows that closing the
        // project also clears the input.
        s.edit.setInputText(QStringLiteral("片头短一点"));
        QTest::mouseClick(view.topNavBar()->homeButton(), Qt::LeftButton);
        QVERIFY(!s.project.isProjectOpen());
        QVERIFY(!s.project.currentProjectId());
        QVERIFY(s.edit.inputText().isEmpty());
    }

    void theAccountSheetShowsOverTheScreenAndLeavesTheWorkAsItWas()
    {
        OfflineEditSession s;
        s.project.openProject(QStringLiteral("p1"));
        EditView view(s.edit, s.project, s.player, s.profile, s.stills);
        view.resize(1280, 860);
        view.show();
        // The input is set before the sheet opens so that the end of the test can show the sheet
        // left it untouched.
        s.edit.setInputText(QStringLiteral("多用海边的镜头"));

        QTest::mouseClick(view.topNavBar()->profileButton(), Qt::LeftButton);
        QVERIFY(view.isProfileViewPresented());
        auto* sheet = qobject_cast<QDialog*>(view.profileSheet());
        QVERIFY(sheet);
        QVERIFY(sheet->isVisible());
        // A window-modal sheet blocks input only to the editing window, not to the whole
        // application.
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        auto* account = sheet->findChild<ProfileView*>();
        QVERIFY(account);
        // A second press while it is up changes nothing.
        QTest::mouseClick(view.topNavBar()->profileButton(), Qt::LeftButton);
        // The same pointer shows that the second press built no new sheet.
        QCOMPARE(view.profileSheet(), sheet);

        QTest::mouseClick(account->backButton(), Qt::LeftButton);
        QVERIFY(!view.isProfileViewPresented());
        // The presented flag clears at once, but the sheet itself may go away later, so the test
        // waits up to 30 s for it.
        QVERIFY(QTest::qWaitFor([&] { return !view.profileSheet(); }, 30'000));
        QCOMPARE(s.edit.inputText(), QStringLiteral("多用海边的镜头"));
        QVERIFY(s.project.isProjectOpen());
        QVERIFY(view.isVisible());
    }

    void theToolboxKeepsItsHeightAndMarginsAndTheConversationTakesTheRest_data()
    {
        // Each row runs the test once with its window height.
        QTest::addColumn<int>("windowHeight");
        QTest::newRow("the least window") << 800;
        QTest::newRow("a tall window") << 1400;
    }
    void theToolboxKeepsItsHeightAndMarginsAndTheConversationTakesTheRest()
    {
        QFETCH(int, windowHeight);
        OfflineEditSession s;
        s.project.openProject(QStringLiteral("p1"));
        EditView view(s.edit, s.project, s.player, s.profile, s.stills);
        view.resize(1280, windowHeight);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QWidget* toolbox = view.toolbox();
        QWidget* conversation = view.conversation();
        const int toolboxTop = toolbox->mapTo(&view, QPoint()).y();
        // Mapping the point (0, height) gives the y just below the conversation's last row, so
        // subtracting it from the toolbox's top gives the gap in pixels.
        const int conversationBottom = conversation->mapTo(&view, QPoint(0, conversation->height())).y();
        QCOMPARE(toolbox->height(), 120);
        QCOMPARE(toolboxTop - conversationBottom, 10);
        // For example, at height 800 the toolbox's top is at 670, and 670 + 120 = 790 leaves a
        // margin of 10 below it.
        QCOMPARE(windowHeight - (toolboxTop + 120), 10);
        const int barBottom = view.topNavBar()->mapTo(&view, QPoint(0, view.topNavBar()->height())).y();
        // The conversation starts right under the navigation bar, so it takes all the height
        // between the bar and the toolbox.
        QCOMPARE(conversation->mapTo(&view, QPoint()).y(), barBottom);
    }
};

// QTEST_MAIN creates the QApplication and runs the private slots in order.
QTEST_MAIN(TestEditView)
#include "TestEditView.moc"
