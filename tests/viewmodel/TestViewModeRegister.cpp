// The registry of view models: one of each for the whole process, wired so that opening a
// project resets the editing session and the player that the screens share.
#include "viewmodel/ViewModeRegister.h"

#include <QTest>

class TestViewModeRegister : public QObject {
    Q_OBJECT
private slots:
    void oneOfEachWiredTogether()
    {
        ViewModeRegister& shared = ViewModeRegister::shared();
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
};

QTEST_MAIN(TestViewModeRegister)
#include "TestViewModeRegister.moc"
