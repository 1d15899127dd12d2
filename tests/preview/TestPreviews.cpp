// Every design-time screen opened offscreen as the gallery opens it, with the random source
// seeded and every delay shortened: what each shows once its scripted start has run, what its
// buttons do, and the faults mended in them (tile buttons that moved no tile, a replayed
// conversation that listed messages twice, delayed steps that outlived their screen).
#include "media/budget/MediaPool.h"
#include "preview/PreviewCatalog.h"
#include "preview/PreviewConversation.h"
#include "preview/PreviewEnvironment.h"
#include "preview/PreviewSampleMedia.h"
#include "preview/PreviewSamples.h"
#include "preview/view/common/TopNavBarPreview.h"
#include "preview/view/edit/EditView_Previews.h"
#include "preview/view/project/ProjectCardListPreview.h"
#include "preview/view/project/ProjectCardPreview.h"
#include "preview/view/user/ProfileViewPreview.h"
#include "preview/viz/AgentMsgInfoBoxPreview.h"
#include "preview/viz/AgentStatusBoxPreview.h"
#include "preview/viz/FinVideoItemPreview.h"
#include "preview/viz/RequestBoxPreview.h"
#include "preview/viz/SublineItem_Previews.h"
#include "preview/viz/TavorinScrollViewPreview.h"
#include "preview/viz/VIZ_DEMO.h"
#include "preview/viz/clip/ClipVizItemPreview.h"
#include "preview/viz/clip/ListingBox_Previews.h"
#include "preview/viz/clip/MultiRowPreview.h"
#include "preview/viz/clip/SingleRowPreview.h"
#include "support/AnimationSteps.h"
#include "support/ScopedPace.h"
#include "support/TaskRunner.h"
#include "support/TestOwner.h"
#include "view/common/PresentedFlag.h"
#include "view/common/TopNavBar.h"
#include "view/edit/EditView.h"
#include "view/project/ProjectCard.h"
#include "view/project/ProjectCardList.h"
#include "view/user/ProfileView.h"
#include "viewmodel/conversation/AgentManager.h"
#include "viz/AgentMsgInfoBox.h"
#include "viz/AgentStatusBox.h"
#include "viz/FinVideoItem.h"
#include "viz/FitItemView.h"
#include "viz/LeftVideoFace.h"
#include "viz/RequestBox.h"
#include "viz/RightBar.h"
#include "viz/SublineItemView.h"
#include "viz/clip/ClipVizItemView.h"
#include "viz/clip/ListingBox.h"

#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>
#include <memory>

namespace {
// Pace scale for the whole run, set in initTestCase; tests that depend on timing raise it for
// their scope with ScopedPace (0.5, 1.0).
constexpr double TIME_SCALE = 0.05;
// init reseeds with this before every test function, so random captions, tile counts and statuses
// come out the same on every run.
constexpr quint32 SEED = 20240517;

// The screen named `name` over `owner`'s view models and stills, as the gallery opens it.
std::unique_ptr<QWidget> open(AppOwner& owner, const QString& name)
{
    // Returns null for a name the catalog lacks so callers can QVERIFY it. An entry without a
    // valid size keeps the window's own size.
    const PreviewCatalog::Entry* entry = PreviewCatalog::find(name);
    if (!entry)
        return {};
    std::unique_ptr<QWidget> window(entry->make(owner));
    if (entry->size.isValid())
        window->resize(entry->size);
    window->show();
    return window;
}

// Null when the window is another preview class, which lets a loop over all screens pick out the
// kinds that have buttons to press.
template <typename Preview> Preview* as(const std::unique_ptr<QWidget>& window)
{
    return qobject_cast<Preview*>(window.get());
}

// Statuses in the grid's tile order, in a form QCOMPARE can match against list literals.
QList<ClipVizStatus> tileStates(const ListingBox* grid)
{
    QList<ClipVizStatus> states;
    for (const ClipVizItemView* tile : grid->tiles())
        states.append(tile->status());
    return states;
}

QList<ClipVizStatus> repeated(ClipVizStatus status, qsizetype count)
{
    return QList<ClipVizStatus>(count, status);
}

// Message ids in list order, for comparison with the expected id lists below.
QStringList ids(const QList<Message>& messages)
{
    QStringList result;
    for (const Message& message : messages)
        result.append(message.id());
    return result;
}

// The conversation preview's ten messages in list order; indexes into the list follow this, e.g. 5
// is list2 and 8 is fin1.
const QStringList CONVERSATION_IDS { QStringLiteral("msg1"), QStringLiteral("req1"), QStringLiteral("list1"),
    QStringLiteral("msg2"), QStringLiteral("req2"), QStringLiteral("list2"), QStringLiteral("msg3"),
    QStringLiteral("msg4"), QStringLiteral("fin1"), QStringLiteral("msg5") };
// The demo's twelve messages: the conversation's ten plus fin2 and subline1.
const QStringList DEMO_IDS { QStringLiteral("msg1"), QStringLiteral("req1"), QStringLiteral("list1"),
    QStringLiteral("msg2"), QStringLiteral("req2"), QStringLiteral("list2"), QStringLiteral("msg3"),
    QStringLiteral("msg4"), QStringLiteral("fin1"), QStringLiteral("fin2"), QStringLiteral("msg5"),
    QStringLiteral("subline1") };

// Every assistant text of `messages` typed out whole and its manager idle again.
bool allTyped(const QList<Message>& messages)
{
    // Messages without an agent manager are skipped. A message counts only when its printed text
    // equals its full content and printing has stopped; either alone is not enough.
    for (const Message& message : messages) {
        const auto& manager = message.agentManager();
        if (manager && (manager->printedContent() != message.content() || manager->isPrinting()))
            return false;
    }
    return true;
}

// The bottom of the last piece is in view, at the bottom of the list's view.
bool lastPieceAtBottom(const PreviewConversation* list)
{
    // bottom is one past the last piece's lower edge, since QRect::bottom is inclusive; seen is
    // the content y at the viewport's lower edge. The piece must be fully shown and end at most 16
    // pixels above the view's edge: scroll 850 with an 800-high viewport gives seen 1650, and a
    // bottom of 1650 passes with 0 to spare.
    const int bottom = list->pieces().last()->geometry().bottom() + 1;
    const int seen = list->verticalScrollBar()->value() + list->viewport()->height();
    return bottom <= seen && seen - bottom <= 16;
}
} // namespace

// One TestOwner and one MediaPool serve every test; each test opens its screens afresh and they
// are destroyed when its window goes out of scope.
class TestPreviews : public QObject {
    Q_OBJECT

private:
    // Holds the generated sample media for the whole run; PreviewEnvironment reads samples from
    // this folder.
    QTemporaryDir m_media;
    TestOwner m_owner;
    // Paths in the order the sample test checks: two videos, then an image.
    QStringList m_samples;
    MediaPool m_pool;

private slots:
    // Qt Test runs this once before any test function, so sample media and pace are in place for
    // every screen.
    void initTestCase()
    {
        // The screens over the shared view models talk to a closed port, never to a real server.
        qputenv("ZELOX_API_BASE_URL", "http://127.0.0.1:9");
        QVERIFY(m_media.isValid());
        const QString dir = m_media.path();
        // The generator runs on the media pool and TaskRunner::run returns its result, so the
        // files exist before any screen asks for them.
        auto work = [dir] { return PreviewSampleMedia::generate(dir); };
        m_samples = TaskRunner::run(m_pool.run(std::move(work)));
        // Set only after generation, so screens asking for samples find complete files.
        PreviewEnvironment::setMediaDir(dir);
        Pace::setScale(TIME_SCALE);
    }

    // Qt Test calls init before every test function, so each one starts from the same random
    // sequence.
    void init() { PreviewEnvironment::seed(SEED); }

    // The folder holds three files; sampleVideo wraps around the two videos, so index 2 gives the
    // first again, and sampleImage is the third file.
    void sampleMediaAreTheFolderFilesInNameOrder()
    {
        QCOMPARE(m_samples.size(), 3);
        for (const QString& path : std::as_const(m_samples))
            QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
        QCOMPARE(PreviewEnvironment::sampleVideo(0), m_samples.at(0));
        QCOMPARE(PreviewEnvironment::sampleVideo(1), m_samples.at(1));
        QCOMPARE(PreviewEnvironment::sampleVideo(2), m_samples.at(0));
        QCOMPARE(PreviewEnvironment::sampleImage(), m_samples.at(2));
        QVERIFY(m_samples.at(0).endsWith(QStringLiteral(".MP4")));
        QVERIFY(!QImage(m_samples.at(2)).isNull());
    }

    // Opens every catalog entry as the gallery does, waits until it is exposed plus 100 ms for its
    // scripted start to begin, and grabs it to check that it paints.
    void everyScreenOpensAtItsSize()
    {
        for (const PreviewCatalog::Entry& entry : PreviewCatalog::entries()) {
            std::unique_ptr<QWidget> window = open(m_owner.owner, entry.name);
            QVERIFY2(window, qPrintable(entry.name));
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            QTest::qWait(100);
            const QImage shot = window->grab().toImage();
            QVERIFY2(!shot.isNull(), qPrintable(entry.name));
            // A screen whose parts need more than its designed size keeps their minimum.
            if (entry.size.isValid())
                QCOMPARE(window->size(), entry.size.expandedTo(window->minimumSizeHint()));
        }
    }

    // The edit screen must host the view directly as its child rather than through another
    // wrapper.
    void editScreenIsTheAppsOwn()
    {
        std::unique_ptr<QWidget> window = open(m_owner.owner, QStringLiteral("EditView_Previews"));
        auto* preview = as<EditView_Previews>(window);
        QVERIFY(preview);
        QVERIFY(preview->view());
        // The view's parent must be the preview itself.
        QCOMPARE(preview->view()->parentWidget(), preview);
    }

    // Each row presses one of the three buttons, and the test checks what that press starts and
    // what shows once it ends.
    void statusBoxPreviewShowsDotsThenTheTypedText_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("short") << 0;
        QTest::newRow("medium") << 1;
        QTest::newRow("long") << 2;
    }

    // While text is produced all three buttons are disabled, the info box is hidden and the strip
    // shows its working text; once animation and typing end, the buttons come back, the strip
    // empties and the info box shows.
    void statusBoxPreviewShowsDotsThenTheTypedText()
    {
        QFETCH(int, button);
        std::unique_ptr<QWidget> window = open(m_owner.owner, QStringLiteral("AgentStatusBoxPreview"));
        auto* preview = as<AgentStatusBoxPreview>(window);
        QVERIFY(preview);
        QCOMPARE(preview->statusBox()->text(), QString());
        QVERIFY(!preview->infoBox()->isVisible());
        for (QPushButton* each : preview->buttons())
            QVERIFY(each->isEnabled());

        preview->buttons().at(button)->click();
        for (QPushButton* each : preview->buttons())
            QVERIFY(!each->isEnabled());
        QVERIFY(!preview->infoBox()->isVisible());
        QVERIFY(preview->statusBox()->text().startsWith(QStringLiteral("正在生成")));

        // Animation end and the fully typed text are awaited separately, and both must hold before
        // the info box is checked.
        QTRY_VERIFY_WITH_TIMEOUT(!preview->agentManager().isAnimating(), 30'000);
        QTRY_COMPARE_WITH_TIMEOUT(
            preview->agentManager().printedContent(), AgentManager::demoText(button), 30'000);
        QVERIFY(preview->infoBox()->isVisible());
        QCOMPARE(preview->statusBox()->text(), QString());
        for (QPushButton* each : preview->buttons())
            QVERIFY(each->isEnabled());

        // A second press hides the finished text at once and shows the dots again.
        preview->buttons().at((button + 1) % 3)->click();
        QVERIFY(!preview->infoBox()->isVisible());
        QVERIFY(preview->statusBox()->text().startsWith(QStringLiteral("正在生成")));
    }

    void statusStripLeavesTheTextInItsColumn()
    {
        // The strip keeps its 550 points in the 544-point column of both screens; the text over
        // it stays within the column, 16 in from the right edge.
        for (const QString& name : { QStringLiteral("AgentStatusBoxPreview"), QStringLiteral("VIZ_DEMO") }) {
            std::unique_ptr<QWidget> window = open(m_owner.owner, name);
            QVERIFY(window);
            QCoreApplication::processEvents();
            const QList<AgentStatusBox*> strips = window->findChildren<AgentStatusBox*>();
            QVERIFY(!strips.isEmpty());
            for (const AgentStatusBox* strip : strips) {
                QCOMPARE(strip->size(), QSize(550, 20));
                const QWidget* layer = strip->parentWidget();
                // The strip's parent in window coordinates. right() is inclusive, so right() + 1
                // is the x where the column ends.
                const QRect column(layer->mapTo(window.get(), QPoint()), layer->size());
                QVERIFY2(column.right() < window->width() - 16,
                    qPrintable(QStringLiteral("%1: column ends at %2").arg(name).arg(column.right() + 1)));
                for (const AgentMsgInfoBox* text : layer->findChildren<AgentMsgInfoBox*>()) {
                    // Only visible texts are checked; the right edge of each must land exactly on
                    // the column's end.
                    if (text->isVisible())
                        QCOMPARE(text->mapTo(window.get(), QPoint(text->width(), 0)).x(), column.right() + 1);
                }
            }
        }
    }

    // The current index moves from 0 to 2 as both texts appear; the first box is hidden at the
    // start. Afterwards each box's manager must have typed its own text whole.
    void textBoxPreviewTypesBothTexts()
    {
        std::unique_ptr<QWidget> window = open(m_owner.owner, QStringLiteral("AgentMsgInfoBoxPreview"));
        auto* preview = as<AgentMsgInfoBoxPreview>(window);
        QVERIFY(preview);
        QCOMPARE(preview->currentMessageIndex(), 0);
        QVERIFY(!preview->box(0)->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(preview->currentMessageIndex(), 2, 30'000);
        for (int index = 0; index < 2; ++index) {
            QVERIFY(preview->box(index)->isVisible());
            QTRY_COMPARE_WITH_TIMEOUT(preview->box(index)->agentManager()->printedContent(),
                AgentMsgInfoBoxPreview::texts().at(index), 30'000);
        }
        // Parses the second text into rows and expects exactly one sub-bullet row with these exact
        // fields.
        const auto rows = AgentMsgInfoBox::rows(AgentMsgInfoBoxPreview::texts().at(1));
        QCOMPARE(rows.count(AgentMsgInfoBox::Row { AgentMsgInfoBox::Row::Kind::subBullet, QStringLiteral("◦"),
                     QStringLiteral("视频按时长取多帧"), 24 }),
            1);
    }

    // The buttons move the two tiles they stand under (the third follows loadingStatus, the
    // fourth doneStatus); the first two tiles never change.
    void tilePreviewButtonsMoveTheirTiles()
    {
        std::unique_ptr<QWidget> window = open(m_owner.owner, QStringLiteral("ClipVizItemPreview"));
        auto* preview = as<ClipVizItemPreview>(window);
        QVERIFY(preview);
        // Reads the four tiles' statuses afresh on every call, so each comparison sees the state
        // after the latest click.
        auto states = [preview] {
            QList<ClipVizStatus> result;
            for (int index = 0; index < 4; ++index)
                result.append(preview->tile(index)->status());
            return result;
        };
        using S = ClipVizStatus;
        QCOMPARE(states(), (QList<S> { S::staticV, S::staticI, S::loading, S::staticI }));
        // done moves loadingStatus to done, and with it the third tile; load returns the tile to
        // loading.
        preview->doneButton()->click();
        QCOMPARE(preview->loadingStatus(), S::done);
        QCOMPARE(states(), (QList<S> { S::staticV, S::staticI, S::done, S::staticI }));
        preview->loadButton()->click();
        QCOMPARE(states(), (QList<S> { S::staticV, S::staticI, S::loading, S::staticI }));
        // After two presses of again, doneStatus reads done and the fourth tile shows it while the
        // third stays loading.
        preview->againButton()->click();
        preview->againButton()->click();
        QCOMPARE(preview->doneStatus(), S::done);
        QCOMPARE(states(), (QList<S> { S::staticV, S::staticI, S::loading, S::done }));
    }

    // Only the third tile follows the buttons: load on an already loading tile changes nothing,
    // done turns it done, and load brings it back.
    void singleRowButtonsDriveTheThirdTile()
    {
        std::unique_ptr<QWidget> window = open(m_owner.owner, QStringLiteral("SingleRowPreview"));
        auto* preview = as<SingleRowPreview>(window);
        QVERIFY(preview);
        using S = ClipVizStatus;
        QCOMPARE(preview->grid()->height(), 56);
        QCOMPARE(tileStates(preview->grid()), (QList<S> { S::staticV, S::staticI, S::loading, S::done }));
        preview->loadButton()->click();
        QCOMPARE(tileStates(preview->grid()), (QList<S> { S::staticV, S::staticI, S::loading, S::done }));
        preview->doneButton()->click();
        QCOMPARE(tileStates(preview->grid()), (QList<S> { S::staticV, S::staticI, S::done, S::done }));
        preview->loadButton()->click();
        QCOMPARE(tileStates(preview->grid()), (QList<S> { S::staticV, S::staticI, S::loading, S::done }));
    }

    // The tile count is random between 6 and 25 but repeats with the seed; the first and fourth
    // items are checked for type, status and file name.
    void multiRowButtonsLoadAndFinishEveryTile()
    {
        std::unique_ptr<QWidget> window = open(m_owner.owner, QStringLiteral("MultiRowPreview"));
        auto* preview = as<MultiRowPreview>(window);
        QVERIFY(preview);
        const qsizetype count = preview->statuses().size();
        QVERIFY(count >= 6 && count <= 25);
        QCOMPARE(preview->grid()->height(), MultiRowPreview::calculateHeight(count));
        const QList<ClipVizItem> items = preview->grid()->items();
        QCOMPARE(items.first(),
            (ClipVizItem { ClipVizType::video, ClipVizStatus::staticI, QStringLiteral("item_1.mp4") }));
        QCOMPARE(items.at(3),
            (ClipVizItem { ClipVizType::image, ClipVizStatus::staticV, QStringLiteral("item_4.jpg") }));

        // Finishing first turns only the tiles that start loading (1, 5, 9, ...) done.
        QList<ClipVizStatus> expected = tileStates(preview->grid());
        // Built from the current states with every fourth tile from index 1 set to done; with 10
        // tiles that is indexes 1, 5 and 9.
        for (qsizetype index = 1; index < count; index += 4)
            expected[index] = ClipVizStatus::done;
        preview->finishAllButton()->click();
        QCOMPARE(tileStates(preview->grid()), expected);

        // loadAll sets every tile loading at once; the all-done state arrives later and is
        // awaited.
        preview->loadAllButton()->click();
        QCOMPARE(tileStates(preview->grid()), repeated(ClipVizStatus::loading, count));
        QTRY_COMPARE_WITH_TIMEOUT(tileStates(preview->grid()), repeated(ClipVizStatus::done, count), 30'000);
    }

    // Heights for row counts, five tiles per row as the row names state: 6 and 10 tiles both take
    // two rows.
    void multiRowGridHeight_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("height");
        QTest::newRow("6 tiles, two rows") << 6 << 112;
        QTest::newRow("10 tiles, two full rows") << 10 << 112;
        QTest::newRow("25 tiles, five rows") << 25 << 256;
    }

    void multiRowGridHeight()
    {
        QFETCH(int, count);
        QFETCH(int, height);
        QCOMPARE(MultiRowPreview::calculateHeight(count), height);
    }

    // Both grid demos are on one screen, the single row above the multi row.
    void gridPreviewsHoldBothDemos()
    {
        std::unique_ptr<QWidget> window = open(m_owner.owner, QStringLiteral("ListingBox_Previews"));
        auto* preview = as<ListingBox_Previews>(window);
        QVERIFY(preview);
        QVERIFY(preview->singleRow()->isVisible());
        QVERIFY(preview->multiRow()->isVisible());
        QVERIFY(preview->singleRow()->y() < preview->multiRow()->y());
    }

    // Each card plays the sample video of its own index; its thumbnail and creation date fill in
    // later, hence the waits.
    void cardPreviewShowsBothSampleMovies()
    {
        std::unique_ptr<QWidget> window = open(m_owner.owner, QStringLiteral("FinVideoItem"));
        auto* preview = as<FinVideoItemPreview>(window);
        QVERIFY(preview);
        QCOMPARE(preview->cards().size(), 2);
        for (int index = 0; index < 2; ++index) {
            FinVideoItem* card = preview->cards().at(index);
            QCOMPARE(card->videoPath(), m_samples.at(index));
            QCOMPARE(card->aspectRatio(), 0.8);
            QVERIFY(FinVideoItem::messages().contains(card->caption()));
            QTRY_VERIFY_WITH_TIMEOUT(!card->leftVideoFace()->thumbnail().isNull(), 30'000);
            QTRY_VERIFY_WITH_TIMEOUT(card->rightBar()->creationDate() != QString(), 30'000);
        }
    }

    // captions reseeds before each opening, so two openings must pick the same captions; without
    // init the second opening would draw further numbers from the sequence.
    void cardCaptionsRepeatWithTheSeed()
    {
        auto captions = [this] {
            init();
            std::unique_ptr<QWidget> window = open(m_owner.owner, QStringLiteral("FinVideoItem"));
            QStringList result;
            for (FinVideoItem* card : as<FinVideoItemPreview>(window)->cards())
                result.append(card->caption());
            return result;
        };
        QCOMPARE(captions(), captions());
    }

    // Ids run 001 to 003, only the first row is marked first and only the third last, and no row
    // shows format guides.
    void logRowPreviewShowsThreeRows()
    {
        std::unique_ptr<QWidget> window = open(m_owner.owner, QStringLiteral("SublineItem_Previews"));
        auto* preview = as<SublineItem_Previews>(window);
        QVERIFY(preview);
        const QList<SublineItemView*>& rows = preview->rows();
        QCOMPARE(rows.size(), 3);
        const QList<FitItemView::Kind> kinds { FitItemView::Kind::video, FitItemView::Kind::image,
            FitItemView::Kind::video };
        for (int index = 0; index < 3; ++index) {
            const SublineItem& item = rows.at(index)->item();
            QCOMPARE(item.id, QStringLiteral("00%1").arg(index + 1));
            QCOMPARE(item.isFirstItem, index == 0);
            QCOMPARE(item.isLastItem, index == 2);
            QVERIFY(!item.showFormatGuides);
            QCOMPARE(rows.at(index)->thumbnail()->kind(), kinds.at(index));
        }
        // The third line of the third row's trimmed log must equal the sample line.
        QCOMPARE(SublineItemView::trimmedLogContent(rows.at(2)->item().logContent, false)
                     .split(QLatin1Char('\n'))
                     .at(2),
            QStringLiteral("（只是展示一杯饮品）"));
    }

    // The short wait lets layout settle before sizes are read. QRect::bottom is inclusive, hence
    // the −1 in the 20-pixel gap between the boxes.
    void requestBoxPreviewShowsBothHeights()
    {
        std::unique_ptr<QWidget> window = open(m_owner.owner, QStringLiteral("RequestBox"));
        auto* preview = as<RequestBoxPreview>(window);
        QVERIFY(preview);
        QTest::qWait(50);
        const QList<RequestBox*>& boxes = preview->boxes();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes.at(0)->size(), QSize(540, 52));
        QCOMPARE(boxes.at(1)->size(), QSize(540, 66));
        QCOMPARE(boxes.at(1)->y() - boxes.at(0)->geometry().bottom() - 1, 20);
        QCOMPARE(boxes.at(1)->content().size(), 80);
        QVERIFY(!RequestBox::fitText(boxes.at(1)->content()).complete); // cut after its second line
    }

    // At half pace the ten messages appear one by one: the visible list starts empty although
    // messages already holds all ten.
    void conversationPreviewRevealsAllTenMessages()
    {
        const ScopedPace pace(0.5);
        std::unique_ptr<QWidget> window = open(m_owner.owner, QStringLiteral("TavorinScrollViewPreview"));
        auto* preview = as<TavorinScrollViewPreview>(window);
        QVERIFY(preview);
        QCOMPARE(preview->size(), QSize(576, 800));
        QVERIFY(preview->visibleMessages().isEmpty());
        QCOMPARE(ids(preview->messages()), CONVERSATION_IDS);

        QTRY_COMPARE_WITH_TIMEOUT(preview->visibleMessages().size(), 10, 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(allTyped(preview->visibleMessages()), 30'000);
        QCOMPARE(ids(preview->visibleMessages()), CONVERSATION_IDS);
        QCOMPARE(preview->list()->ids(), CONVERSATION_IDS);
        QTRY_VERIFY_WITH_TIMEOUT(lastPieceAtBottom(preview->list()), 30'000);

        // The grid's tile count is random between 6 and 31; it is read from the preview so the
        // item count can be compared.
        const qsizetype count = preview->multiRowStatuses().size();
        QVERIFY(count >= 6 && count <= 31);
        // Piece 5 is list2 and piece 8 is fin1, by their places in CONVERSATION_IDS.
        auto* second = qobject_cast<ListingBox*>(preview->list()->pieces().at(5));
        QVERIFY(second);
        QCOMPARE(second->items().size(), count);
        QCOMPARE(tileStates(second).mid(0, 5),
            (QList<ClipVizStatus> { ClipVizStatus::staticI, ClipVizStatus::loading, ClipVizStatus::done,
                ClipVizStatus::staticV, ClipVizStatus::staticI }));
        auto* card = qobject_cast<FinVideoItem*>(preview->list()->pieces().at(8));
        QVERIFY(card);
        QCOMPARE(card->aspectRatio(), 1.5);
    }

    // Showing the screen again replays the conversation from an empty list: no id twice, and the
    // steps of the first showing do not run on into the second.
    void conversationReplayListsNoMessageTwice()
    {
        // Showing the window again must restart from an empty list, so right after show fewer than
        // three messages are visible.
        std::unique_ptr<QWidget> window = open(m_owner.owner, QStringLiteral("TavorinScrollViewPreview"));
        auto* preview = as<TavorinScrollViewPreview>(window);
        QVERIFY(preview);
        QTRY_VERIFY_WITH_TIMEOUT(preview->visibleMessages().size() >= 3, 30'000);
        window->hide();
        window->show();
        QVERIFY(preview->visibleMessages().size() < 3);
        QTRY_COMPARE_WITH_TIMEOUT(preview->visibleMessages().size(), 10, 30'000);
        // After all ten are back, a further paced wait lets any step left from the first showing
        // fall due; each id must still appear once.
        QTest::qWait(Pace::ms(2.0));
        QCOMPARE(ids(preview->visibleMessages()), CONVERSATION_IDS);
        QCOMPARE(preview->list()->ids(), CONVERSATION_IDS);
    }

    // Stills that arrive while the list scrolls make rows above the target taller: the scroll
    // still ends with the target's bottom at the bottom of the view.
    void conversationScrollFollowsRowsThatGrowMeanwhile()
    {
        PreviewConversation list;
        // Eight fixed 540 × 150 rows with ids "0" to "7".
        for (int index = 0; index < 8; ++index) {
            auto* piece = new QWidget;
            piece->setFixedSize(540, 150);
            list.append(QString::number(index), piece);
        }
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Scrolls until row 7's bottom reaches the view's bottom, over a paced 0.3.
        list.scrollToBottomOf(QStringLiteral("7"), 0.3);
        auto* scroll = list.findChild<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(scroll);
        QCOMPARE(scroll->state(), QAbstractAnimation::Running);
        // Held half-way while the event loop lays the taller row out.
        scroll->pause();
        AnimationSteps::stepTo(*scroll, 0.5);
        const int halfWay = list.verticalScrollBar()->value();
        QVERIFY(halfWay > 0);
        // Row 1 grows by 300 pixels while the scroll is paused.
        list.pieces().at(1)->setFixedSize(540, 450);
        // Waits for layout to move the last row to its new place; meanwhile the scroll position
        // must not jump.
        QTRY_COMPARE_WITH_TIMEOUT(list.pieces().last()->y(), 1506, 30'000);
        QCOMPARE(list.verticalScrollBar()->value(), halfWay);
        // Stepping to the end must land on the bottom of the now lower last row, not on the target
        // worked out before row 1 grew.
        AnimationSteps::stepTo(*scroll, 1.0);
        QCOMPARE(scroll->state(), QAbstractAnimation::Stopped);
        const int bottom = list.pieces().last()->geometry().bottom() + 1;
        QCOMPARE(list.verticalScrollBar()->value() + list.viewport()->height(), bottom);
    }

    // At full pace all twelve messages are listed from the start; their typing and the final
    // scroll are awaited.
    void demoShowsTheWholeConversationAtOnce()
    {
        // At the designed pace the sample stills arrive while the list scrolls.
        const ScopedPace pace(1.0);
        std::unique_ptr<QWidget> window = open(m_owner.owner, QStringLiteral("VIZ_DEMO"));
        auto* demo = as<VIZ_DEMO>(window);
        QVERIFY(demo);
        QCOMPARE(demo->size(), QSize(576, 800));
        QCOMPARE(ids(demo->messages()), DEMO_IDS);
        QCOMPARE(demo->list()->ids(), DEMO_IDS);
        QTRY_VERIFY_WITH_TIMEOUT(allTyped(demo->messages()), 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(lastPieceAtBottom(demo->list()), 30'000);

        // Every status strip behind a text reads as idle, whatever its manager does.
        const QList<AgentStatusBox*> strips = demo->findChildren<AgentStatusBox*>();
        // One strip per assistant text, five in all, each showing no text.
        QCOMPARE(strips.size(), 5);
        for (const AgentStatusBox* strip : strips)
            QCOMPARE(strip->text(), QString());

        // Piece 2 is list1, the single-row grid; its items must equal the samples built from the
        // sample statuses.
        auto* single = qobject_cast<ListingBox*>(demo->list()->pieces().at(2));
        QVERIFY(single);
        QCOMPARE(single->items(), PreviewSamples::singleRowItems(PreviewSamples::singleRowStatuses()));
        // Both cards, fin1 and fin2, use the 1.5 aspect ratio.
        const QList<FinVideoItem*> cards = demo->findChildren<FinVideoItem*>();
        QCOMPARE(cards.size(), 2);
        for (const FinVideoItem* card : cards)
            QCOMPARE(card->aspectRatio(), 1.5);
        QCOMPARE(demo->findChildren<SublineItemView*>().size(), 3);
        const QList<RequestBox*> requests = demo->findChildren<RequestBox*>();
        // The first request fits on one line, the second needs more than one.
        QCOMPARE(requests.size(), 2);
        QVERIFY(!RequestBox::isMultiLine(requests.at(0)->content()));
        QVERIFY(RequestBox::isMultiLine(requests.at(1)->content()));

        // A later showing builds the conversation afresh, still twelve messages.
        window->hide();
        window->show();
        // The ids must be the full twelve straight after show, before any paced step has run.
        QCOMPARE(ids(demo->messages()), DEMO_IDS);
        QCOMPARE(demo->list()->ids(), DEMO_IDS);
        QTRY_VERIFY_WITH_TIMEOUT(allTyped(demo->messages()), 30'000);
    }

    // The card preview shows the first project. The list preview lays seven out as five in the
    // first row and two in the second, the last being proj-007.
    void projectPreviewsShowTheirSampleProjects()
    {
        std::unique_ptr<QWidget> cardWindow = open(m_owner.owner, QStringLiteral("ProjectCard"));
        auto* cardPreview = as<ProjectCardPreview>(cardWindow);
        QVERIFY(cardPreview);
        QCOMPARE(cardPreview->card()->projId(), QStringLiteral("proj-001"));
        QCOMPARE(cardPreview->card()->projTitle(), QStringLiteral("05-17"));

        std::unique_ptr<QWidget> listWindow = open(m_owner.owner, QStringLiteral("ProjectCardList"));
        auto* listPreview = as<ProjectCardListPreview>(listWindow);
        QVERIFY(listPreview);
        const auto& rows = listPreview->list()->rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).size(), 5);
        QCOMPARE(rows.at(1).size(), 2);
        QCOMPARE(rows.at(1).at(1)->projId(), QStringLiteral("proj-007"));
        QCOMPARE(rows.at(1).at(1)->projTitle(), QStringLiteral("05-23"));
        // The list's scroll bar is always shown.
        QCOMPARE(listPreview->scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }

    void topBarPreviewShowsBothBars()
    {
        std::unique_ptr<QWidget> window = open(m_owner.owner, QStringLiteral("TopNavBar"));
        auto* preview = as<TopNavBarPreview>(window);
        QVERIFY(preview);
        const QList<TopNavBar*>& bars = preview->bars();
        QCOMPARE(bars.size(), 2);
        // Only the first bar has a home button, and the first bar sits fully above the second.
        QVERIFY(bars.at(0)->homeButton());
        QVERIFY(!bars.at(1)->homeButton());
        QVERIFY(bars.at(0)->geometry().bottom() < bars.at(1)->geometry().top());
        bars.at(0)->homeButton()->click();
        // Clicking profile on the second bar sets the presented flag, which the preview then
        // clears, hence the wait.
        bars.at(1)->profileButton()->click();
        QVERIFY(preview->isProfileViewPresented().value()); // the bar's write, then undone
        QTRY_VERIFY_WITH_TIMEOUT(!preview->isProfileViewPresented().value(), 30'000);
    }

    // Whatever back does to the flag, it must read true again and the view must stay visible.
    void accountSheetPreviewStaysPresented()
    {
        std::unique_ptr<QWidget> window = open(m_owner.owner, QStringLiteral("ProfileView"));
        auto* preview = as<ProfileViewPreview>(window);
        QVERIFY(preview);
        QVERIFY(preview->isPresented().value());
        preview->view()->backButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(preview->isPresented().value(), 30'000);
        QVERIFY(preview->view()->isVisible());
    }

    // Every screen closed in the middle of its scripted start (and, where it has them, with its
    // buttons' delayed steps pending): the steps that fall due afterwards change nothing and
    // cannot crash (the sanitizer build checks the memory).
    void delayedStepsOutlivingTheirScreenDoNothing()
    {
        for (const PreviewCatalog::Entry& entry : PreviewCatalog::entries()) {
            std::unique_ptr<QWidget> window = open(m_owner.owner, entry.name);
            QVERIFY(window);
            // Closes each screen a paced 0.6 into its start. The three kinds with buttons get a
            // press first, so their delayed steps are pending too.
            QTest::qWait(Pace::ms(0.6));
            if (auto* status = as<AgentStatusBoxPreview>(window))
                status->buttons().at(2)->click();
            if (auto* grids = as<ListingBox_Previews>(window))
                grids->multiRow()->loadAllButton()->click();
            if (auto* grid = as<MultiRowPreview>(window))
                grid->loadAllButton()->click();
            // Destroys the screen while its steps are still pending.
            window.reset();
        }
        // Waits long enough for every pending step to fall due with no screen left.
        QTest::qWait(Pace::ms(10.0));
    }
};

// A full application, because the screens are real widgets shown and grabbed.
QTEST_MAIN(TestPreviews)
#include "TestPreviews.moc"
