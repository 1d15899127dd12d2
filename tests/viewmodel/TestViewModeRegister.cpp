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
