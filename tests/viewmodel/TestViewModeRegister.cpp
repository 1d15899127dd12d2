// The view models the owner holds: one of each, reached through the owner's accessor, wired so
// that opening a project resets the editing session and the player that the screens share.
#include "support/TestOwner.h"
#include "viewmodel/ViewModeRegister.h"

#include <QTest>

class TestViewModeRegister : public QObject {
    Q_OBJECT
private slots:
    void oneOfEachWiredTogether()
    {
        TestOwner owned;
        ViewModeRegister& shared = owned.owner.viewModels();
        QCOMPARE(&ViewModeRegister::shared(), &shared);
        QCOMPARE(&shared.loginViewModel(), &ViewModeRegister::shared().loginViewModel());
        QCOMPARE(&shared.profileViewModel(), &ViewModeRegister::shared().profileViewModel());
        QCOMPARE(&shared.projectListViewModel(), &ViewModeRegister::shared().projectListViewModel());
        QCOMPARE(&shared.projectViewModel(), &ViewModeRegister::shared().projectViewModel());
        QCOMPARE(&shared.editViewModel(), &ViewModeRegister::shared().editViewModel());
        QCOMPARE(&shared.playViewModel(), &ViewModeRegister::shared().playViewModel());
        QVERIFY(!shared.projectViewModel().isProjectOpen());
        QVERIFY(shared.editViewModel().messages().isEmpty());
        QVERIFY(!shared.playViewModel().currentItem());

        shared.playViewModel().playVideo(QStringLiteral("/nowhere/cut.mov"));
        shared.editViewModel().setInputText(QStringLiteral("draft"));
        shared.projectViewModel().openProject(QStringLiteral("P1"));
        QCOMPARE(shared.editViewModel().inputText(), QString());
        QVERIFY(!shared.playViewModel().currentItem());
        QCOMPARE(shared.projectViewModel().currentProjectId(), QStringLiteral("P1"));
    }

    // Each accessor reaches the object of the owner that lives; a second owner (a test's) stands
    // in while it lives, and the first comes back.
    void accessorsReachTheLivingOwner()
    {
        TestOwner first;
        {
            TestOwner second;
            QCOMPARE(&ViewModeRegister::shared(), &second.owner.viewModels());
        }
        QCOMPARE(&ViewModeRegister::shared(), &first.owner.viewModels());
        QCOMPARE(&StillCache::shared(), &first.owner.stills());
    }
};

QTEST_MAIN(TestViewModeRegister)
#include "TestViewModeRegister.moc"
