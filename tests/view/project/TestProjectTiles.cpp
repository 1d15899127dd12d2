/*
 * Tests project tiles and the layouts that hold them, each built on its own without the list
 * screen. A ProjectCard opens its project through the owner's ProjectViewModel on a double click
 * anywhere on it. CombinedProjectList puts the create tile and up to four projects in its first
 * row, up to five in each later row, with fixed tile, gap and band sizes and the block centred.
 * The create tile starts one creation per click, and ProjectCardList splits projects into rows of
 * five. cleanup closes any project a test opened, so each test starts with none open on the shared
 * owner.
 */
#include "support/TestOwner.h"
#include "view/project/CombinedProjectList.h"
#include "view/project/ProjectCard.h"
#include "view/project/ProjectCardList.h"
#include "view/project/ProjectCreateCard.h"
#include "view/project/ProjectRow.h"
#include "viewmodel/ViewModeRegister.h"
#include "viewmodel/project/ProjectViewModel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

namespace {
// Builds projects with ids proj-0, proj-1 and so on, named by a counter starting at 10.
QList<Project> projects(int count)
{
    QList<Project> list;
    for (int i = 0; i < count; ++i)
        list.append(Project(QStringLiteral("proj-%1").arg(i), QStringLiteral("05-%1").arg(i + 10)));
    return list;
}

QStringList idsOf(const QList<ProjectCard*>& cards)
{
    QStringList ids;
    for (const ProjectCard* card : cards)
        ids.append(card->projId());
    return ids;
}

// Half-open range: idRange(4, 9) gives proj-4 to proj-8.
QStringList idRange(int from, int to)
{
    QStringList ids;
    for (int i = from; i < to; ++i)
        ids.append(QStringLiteral("proj-%1").arg(i));
    return ids;
}
} // namespace

class TestProjectTiles : public QObject {
    Q_OBJECT

    // The tiles open projects through the owner's view model.
    TestOwner m_owner;
    // Tiles open projects through this view model, so the tests observe opening through its signal
    // and current id.
    ProjectViewModel& opener() { return m_owner.owner.viewModels().projectViewModel(); }

private slots:
    void cleanup() { opener().closeProject(); }

    void doubleClickAnywhereOnATileOpensItsProject_data()
    {
        QTest::addColumn<QPoint>("where");
        // Points in a corner, on the title and in the bottom padding of the 196 by 196 tile, so
        // the whole tile, padding included, must accept the double click.
        QTest::newRow("padding corner") << QPoint(2, 2);
        QTest::newRow("title") << QPoint(98, 150);
        QTest::newRow("bottom padding") << QPoint(190, 193);
    }

    void doubleClickAnywhereOnATileOpensItsProject()
    {
        QFETCH(QPoint, where);
        ProjectCard card(QStringLiteral("proj-001"), QStringLiteral("05-17"), opener());
        QCOMPARE(card.size(), QSize(196, 196));
        QCOMPARE(card.idLine(), QStringLiteral("ID: proj-001"));
        QCOMPARE(card.projTitle(), QStringLiteral("05-17"));
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));

        QSignalSpy opened(&opener(), &ProjectViewModel::isProjectOpenChanged);
        QTest::mouseClick(&card, Qt::LeftButton, {}, where);
        // A single click must not open anything; only the double click that follows does.
        QCOMPARE(opened.size(), 0); // a single click does nothing
        QTest::mouseDClick(&card, Qt::LeftButton, {}, where);
        QCOMPARE(opened.size(), 1);
        QVERIFY(opener().isProjectOpen());
        QCOMPARE(opener().currentProjectId(), QStringLiteral("proj-001"));
    }

    void gridRowsFollowTheProjectCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<QStringList>>(
            "rows"); // project ids of each row; the first also has the create tile
        // E.g. 10 projects: 4 beside the create tile, then 5, then 1, so three rows.
        QTest::newRow("none") << 0 << QList<QStringList> { {} };
        QTest::newRow("3") << 3 << QList<QStringList> { idRange(0, 3) };
        QTest::newRow("4") << 4 << QList<QStringList> { idRange(0, 4) };
        QTest::newRow("5") << 5 << QList<QStringList> { idRange(0, 4), idRange(4, 5) };
        QTest::newRow("9") << 9 << QList<QStringList> { idRange(0, 4), idRange(4, 9) };
        QTest::newRow("10") << 10 << QList<QStringList> { idRange(0, 4), idRange(4, 9), idRange(9, 10) };
        QTest::newRow("15") << 15
                            << QList<QStringList> { idRange(0, 4), idRange(4, 9), idRange(9, 14),
                                   idRange(14, 15) };
    }

    void gridRowsFollowTheProjectCount()
    {
        QFETCH(int, count);
        QFETCH(QList<QStringList>, rows);
        // An empty create action, since creation is not exercised here.
        CombinedProjectList grid(projects(count), {}, opener());
        grid.resize(1048, 1200); // the screen's 1080 less its padding
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));

        // Rows after the first, one fewer than all rows.
        QCOMPARE(grid.remainingRows(), rows.size() - 1);
        QCOMPARE(grid.rows().size(), rows.size());
        for (int r = 0; r < rows.size(); ++r) {
            const ProjectRow* row = grid.rows()[r];
            QCOMPARE(row->createCard() != nullptr, r == 0);
            QCOMPARE(idsOf(row->cards()), rows[r]);
            // Tiles 196 wide, 16 apart; rows 16 apart, below an 80 high band; the rows start at
            // one leading edge.
            const int tiles = int(rows[r].size()) + (r == 0 ? 1 : 0);
            QCOMPARE(row->width(), tiles * 196 + (tiles - 1) * 16);
            QCOMPARE(row->y(), 80 + r * (196 + 16));
            QCOMPARE(row->x(), grid.rows()[0]->x());
        }
        // The block is centred in the width: with a full row it spans 1044 of 1048.
        const int widest = rows.size() > 1 ? 5 * 196 + 4 * 16 : grid.rows()[0]->width();
        QCOMPARE(grid.rows()[0]->x(), (1048 - widest) / 2);
    }

    void createTileStartsOneCreationPerClick()
    {
        int creations = 0;
        // Counts calls and finishes at once, so each call shows up immediately.
        ProjectRow::CreateAction create = [&creations]() -> QCoro::Task<> {
            ++creations;
            co_return;
        };
        CombinedProjectList grid(projects(2), create, opener());
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        ProjectCreateCard* tile = grid.rows()[0]->createCard();
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(creations, 1);
        // A double click as the window system delivers it is two clicks.
        const QPoint middle(100, 100);
        QTest::mouseClick(tile, Qt::LeftButton, {}, middle);
        // Press, release, double-click event, release is how a double click arrives, and it must
        // count as two creations: 1 + 2 = 3.
        QMouseEvent second(QEvent::MouseButtonDblClick, middle, tile->mapToGlobal(middle), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tile, &second);
        QTest::mouseRelease(tile, Qt::LeftButton, {}, middle);
        QCOMPARE(creations, 3);
        // A press that ends outside the tile is no click; nor does the tile open anything.
        QSignalSpy opened(&opener(), &ProjectViewModel::isProjectOpenChanged);
        // Released at x = 300, outside the 196-wide tile, so no creation and no project opened.
        QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(300, 5));
        QCOMPARE(creations, 3);
        QCOMPARE(opened.size(), 0);
    }

    void reloadReplacesTheTiles()
    {
        // No showing is needed for the rows to exist. Nine projects give two rows; setProjects(2)
        // must replace them with one row rather than append to them.
        CombinedProjectList grid(projects(9), {}, opener());
        QCOMPARE(grid.rows().size(), 2);
        grid.setProjects(projects(2));
        QCOMPARE(grid.rows().size(), 1);
        QCOMPARE(idsOf(grid.rows()[0]->cards()), idRange(0, 2));
    }

    void cardListRows_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("cardsPerRow");
        // No create tile here, so rows hold five cards each; zero projects still give one empty
        // row.
        QTest::newRow("0") << 0 << QList<int> { 0 };
        QTest::newRow("1") << 1 << QList<int> { 1 };
        QTest::newRow("5") << 5 << QList<int> { 5 };
        QTest::newRow("6") << 6 << QList<int> { 5, 1 };
        QTest::newRow("7") << 7 << QList<int> { 5, 2 };
    }

    void cardListRows()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, cardsPerRow);
        ProjectCardList list(projects(count), opener());
        QList<int> actual;
        for (const auto& row : list.rows())
            actual.append(int(row.size()));
        QCOMPARE(actual, cardsPerRow);
        // Only the seven-project case is shown at 1400 wide, to check that the short last row
        // lines up with the first row.
        if (count == 7) {
            list.resize(1400, 500);
            list.show();
            QVERIFY(QTest::qWaitForWindowExposed(&list));
            // The last row's tiles start at the leading edge, under the first row's.
            QCOMPARE(list.rows()[1][0]->x(), list.rows()[0][0]->x());
            QCOMPARE(list.rows()[1][1]->x(), list.rows()[0][1]->x());
        }
    }
};

QTEST_MAIN(TestProjectTiles)
#include "TestProjectTiles.moc"
