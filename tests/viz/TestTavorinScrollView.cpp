// The conversation list: scrolls (animated) to the newest message on appearing and on every
// change of the message count, never otherwise; rows keyed by message id, updated in place and
// built only near the visible area; a click on a finished-video card plays it in the player, and
// the card keeps its caption when the player changes.
#include "ConversationSamples.h"
#include "library/Logger.h"
#include "service/edit/StillCache.h"
#include "support/AnimationSteps.h"
#include "support/MediaFixtures.h"
#include "support/TestLogs.h"
#include "viewmodel/edit/PlayViewModel.h"
#include "viz/ConversationColumn.h"
#include "viz/FinVideoItem.h"
#include "viz/LeftVideoFace.h"
#include "viz/MessageView.h"
#include "viz/SublineItemList.h"
#include "viz/SublineItemView.h"
#include "viz/TavorinScrollView.h"
#include "viz/clip/ClipVizItemView.h"
#include "viz/clip/ListingBox.h"

#include <QApplication>
#include <QFile>
#include <QPaintEvent>
#include <QProxyStyle>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace ConversationSamples;

namespace {
QList<Message> conversation(int count)
{
    QList<Message> messages;
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("M%1").arg(i, 4, 10, QLatin1Char('0'));
        switch (i % 4) {
        case 0:
            messages.append(request(id));
            break;
        case 1:
            messages.append(listing(id, tiles(7)));
            break;
        case 2:
            messages.append(agentText(id, QStringLiteral("好的，我来处理。\n- 第一步\n- 第二步")));
            break;
        default:
            messages.append(agentRows(id, 2));
            break;
        }
    }
    return messages;
}

struct List {
    StillCache stills;
    TavorinScrollView view { nullptr, nullptr, stills };
    explicit List(int height = 500) { view.resize(TavorinScrollView::WIDTH, height); }

    int scroll() const { return view.scrollArea()->verticalScrollBar()->value(); }
    void setScroll(int value) { view.scrollArea()->verticalScrollBar()->setValue(value); }
    int viewport() const { return view.scrollArea()->viewport()->height(); }
    // Where the bottom edge of message `id` is, measured from the top of the visible area.
    int bottomOnScreen(const QString& id) const { return view.column()->rowBottom(id) - scroll(); }
};

// Counts the scrolls of a list that start and those that run to their end, whenever they run.
struct Scrolls {
    QSignalSpy ended;
    int started = 0;
    QMetaObject::Connection counting;

    explicit Scrolls(TavorinScrollView& view)
        : ended(&view.scrollAnimation(), &QAbstractAnimation::finished)
        , counting(QObject::connect(&view.scrollAnimation(), &QAbstractAnimation::stateChanged,
              [this](QAbstractAnimation::State state) {
                  if (state == QAbstractAnimation::Running)
                      ++started;
              }))
    {
    }
    ~Scrolls() { QObject::disconnect(counting); }
    Scrolls(const Scrolls&) = delete;
    Scrolls& operator=(const Scrolls&) = delete;
};

// Shows the list and waits for its scroll on appearing to end.
bool showAndSettle(TavorinScrollView& view)
{
    const Scrolls scrolls(view);
    view.show();
    return QTest::qWaitFor([&scrolls] { return !scrolls.ended.isEmpty(); }, 30'000);
}
} // namespace

class TestTavorinScrollView : public QObject {
    Q_OBJECT
private slots:
    void appearingScrollsToTheNewestOnce()
    {
        List list;
        list.view.setMessages(conversation(40));
        const Scrolls scrolls(list.view);
        list.view.show();
        // Not within the appearance itself: after the current turn of the event loop.
        QCOMPARE(list.scroll(), 0);
        QVERIFY(!list.view.isScrolling());
        QCOMPARE(scrolls.started, 0);
        QTRY_COMPARE_WITH_TIMEOUT(scrolls.ended.size(), 1, 30'000);
        QCOMPARE(scrolls.started, 1);
        QCOMPARE(list.bottomOnScreen("M0039"), list.viewport());
        QCOMPARE(list.scroll(), list.view.scrollArea()->verticalScrollBar()->maximum());
    }

    void countChangesScrollOthersDoNot()
    {
        List list;
        QList<Message> messages = conversation(30);
        list.view.setMessages(messages);
        QVERIFY(showAndSettle(list.view));
        list.setScroll(0);

        // Same count: tiles replaced in place, the last message replaced by a taller one.
        messages[1] = listing("M0001", tiles(7, ClipVizStatus::done));
        messages[29] = agentRows("M0029", 6);
        list.view.setMessages(messages);
        QTest::qWait(50);
        QVERIFY(!list.view.isScrolling());
        QCOMPARE(list.scroll(), 0);

        // One more: scrolls at once, easing out over 0.3 s, to the new last message's bottom.
        messages.append(request("NEW"));
        list.view.setMessages(messages);
        QVERIFY(list.view.isScrolling());
        QCOMPARE(list.view.scrollAnimation().duration(), 300);
        AnimationSteps::stepTo(list.view.scrollAnimation(), 1.0 / 3);
        const int early = list.scroll();
        QVERIFY(early > 0);
        AnimationSteps::stepTo(list.view.scrollAnimation(), 1.0);
        QVERIFY(!list.view.isScrolling());
        QCOMPARE(list.bottomOnScreen("NEW"), list.viewport());
        // Easing out: well over a third of the way is covered in the first third of the time.
        QVERIFY2(early > list.scroll() * 0.4,
            qPrintable(QStringLiteral("%1 of %2").arg(early).arg(list.scroll())));

        // Fewer: scrolls to the new last one.
        messages = messages.mid(0, 10);
        list.view.setMessages(messages);
        QVERIFY(list.view.isScrolling());
        AnimationSteps::stepTo(list.view.scrollAnimation(), 1.0);
        QCOMPARE(list.bottomOnScreen("M0009"), list.viewport());

        // None: nothing moves, no animation.
        list.view.setMessages({});
        QVERIFY(!list.view.isScrolling());
        QCOMPARE(list.scroll(), 0);
        QCOMPARE(list.view.column()->contentHeight(), ConversationColumn::TOP_SPACER);
    }

    void shortContentStaysAtTheTop()
    {
        List list;
        list.view.setMessages({ request("A") });
        list.view.show();
        QTest::qWait(400);
        QCOMPARE(list.scroll(), 0);
        QCOMPARE(
            list.view.column()->rowTop("A"), ConversationColumn::TOP_SPACER + ConversationColumn::SPACING);
        QCOMPARE(list.view.messageView("A")->mapTo(&list.view, QPoint()).x(), ConversationColumn::INSET);
    }

    void rowsSpanTheListWhateverItsScrollBar()
    {
        // A style with wide scroll bars: the bar still takes nothing from the rows, and the log
        // rows (546 points at the least) span the row whole.
        class WideBars : public QProxyStyle {
        public:
            int pixelMetric(
                PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
            {
                return metric == PM_ScrollBarExtent ? 40 : QProxyStyle::pixelMetric(metric, option, widget);
            }
        };
        const QString before = QApplication::style()->name();
        QApplication::setStyle(new WideBars);
        {
            List list;
            list.view.setMessages(conversation(30));
            QVERIFY(showAndSettle(list.view));
            QVERIFY(list.view.scrollBar()->isVisible());
            const QList<MessageView*> rows = list.view.column()->builtViews();
            QVERIFY(!rows.isEmpty());
            for (MessageView* row : rows) {
                const QRect onList(row->mapTo(&list.view, QPoint()), row->size());
                QCOMPARE(onList.width(), TavorinScrollView::ROW_WIDTH);
                QCOMPARE(onList.left(), ConversationColumn::INSET);
                QCOMPARE(TavorinScrollView::WIDTH - 1 - onList.right(), ConversationColumn::INSET);
                if (SublineItemList* logs = row->sublineItemList()) {
                    for (SublineItemView* log : logs->rows())
                        QCOMPARE(log->width(), TavorinScrollView::ROW_WIDTH);
                }
            }
            // The bar runs in the right inset, beside the rows.
            const QRect bar = list.view.scrollBar()->geometry();
            QVERIFY(bar.left() >= ConversationColumn::INSET + TavorinScrollView::ROW_WIDTH);
            QVERIFY(bar.right() < TavorinScrollView::WIDTH - 1);
        }
        QApplication::setStyle(before);
    }

    void scrollingPaintsOnlyWhatComesIntoView()
    {
        // Everything painted in the visible area while it scrolls, in its coordinates.
        struct Painted : QObject {
            QWidget* area = nullptr;
            QRegion region;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                auto* widget = qobject_cast<QWidget*>(watched);
                if (event->type() == QEvent::Paint && widget
                    && (widget == area || area->isAncestorOf(widget)))
                    region += static_cast<QPaintEvent*>(event)->region().translated(
                        widget->mapTo(area, QPoint()));
                return false;
            }
        };
        List list(600);
        list.view.setMessages(conversation(200));
        QVERIFY(showAndSettle(list.view));
        QTest::qWait(100);
        Painted painted;
        painted.area = list.view.scrollArea()->viewport();
        qApp->installEventFilter(&painted);
        list.setScroll(list.scroll() - 100);
        QCoreApplication::processEvents();
        qApp->removeEventFilter(&painted);
        // The content already on screen moved as it was; only the 100 points that came into
        // view were painted.
        QVERIFY(!painted.region.isEmpty());
        QVERIFY2(painted.region.boundingRect().height() <= 100,
            qPrintable(QStringLiteral("%1 points painted").arg(painted.region.boundingRect().height())));
    }

    void spinnersTurnOnlyInView()
    {
        // A grid of loading tiles at the top of a list that is scrolled to its end.
        QList<Message> messages { listing("GRID", tiles(3, ClipVizStatus::loading)) };
        for (int i = 0; i < 8; ++i)
            messages.append(request(QStringLiteral("R%1").arg(i)));
        List list(300);
        list.view.setMessages(messages);
        QVERIFY(showAndSettle(list.view));
        ListingBox* grid = list.view.messageView("GRID")->listingBox();
        const auto spinning = [grid] {
            int count = 0;
            for (const ClipVizItemView* tile : grid->tiles())
                count += tile->isSpinning() ? 1 : 0;
            return count;
        };
        QCOMPARE(spinning(), 0);
        list.setScroll(0);
        QCOMPARE(spinning(), 3);
        list.view.hide();
        QCOMPARE(spinning(), 0);
        // Shown again where it was, then scrolled to its end once more.
        list.view.show();
        QCOMPARE(spinning(), 3);
        QTRY_VERIFY(list.view.isScrolling());
        QTRY_VERIFY(!list.view.isScrolling());
        QCOMPARE(spinning(), 0);
    }

    void rowsFarFromViewGoAndComeBack()
    {
        List list;
        QList<Message> messages = conversation(2000);
        messages[0] = finVideo("CARD", "/nowhere/cut.mov", 0.8);
        list.view.setMessages(messages);
        QVERIFY(showAndSettle(list.view));
        // From the bottom to the top, a screen at a time: the rows alive stay a window around the
        // visible part.
        QScrollBar* bar = list.view.scrollArea()->verticalScrollBar();
        const auto scrollTo = [&list, bar](bool top) {
            int most = 0;
            while (list.scroll() != (top ? 0 : bar->maximum())) {
                const int target = top ? 0 : bar->maximum();
                const int step = std::clamp(target - list.scroll(), -list.viewport(), list.viewport());
                list.setScroll(list.scroll() + step);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                most = std::max(most, int(list.view.column()->builtViews().size()));
            }
            return most;
        };
        int most = scrollTo(true);
        QVERIFY2(most < 40, qPrintable(QString::number(most)));
        QVERIFY(list.view.messageView("M1999") == nullptr);
        const QString caption = list.view.messageView("CARD")->finVideoItem()->caption();

        // Back down and up again: the card made anew shows the caption it had.
        most = std::max(most, scrollTo(false));
        QVERIFY2(most < 40, qPrintable(QString::number(most)));
        QVERIFY(list.view.messageView("CARD") == nullptr);
        QCOMPARE(list.view.column()->rowBottom("M1999") - list.scroll(), list.viewport());
        scrollTo(true);
        QCOMPARE(list.view.messageView("CARD")->finVideoItem()->caption(), caption);
    }

    void visibleContentStaysWhenRowsAboveAreMeasured()
    {
        // Rows whose real height differs from the estimate: long assistant texts.
        QList<Message> messages;
        for (int i = 0; i < 200; ++i)
            messages.append(agentText(QStringLiteral("T%1").arg(i), QString(40 + i % 7 * 30, QChar(0x5B57))));
        List list;
        list.view.setMessages(messages);
        QVERIFY(showAndSettle(list.view));
        // Scrolling up a little at a time never shows a gap: consecutive rows stay 12 apart. A
        // scroll builds what its time allows and the rest in the next turns (a slow build, as
        // under the sanitizers, leaves some of it to them): the rows on screen are compared once
        // each has its view.
        const ConversationColumn& column = *list.view.column();
        auto onScreen = [&] {
            QStringList ids;
            for (const Message& message : std::as_const(messages)) {
                if (column.rowBottom(message.id()) > list.scroll()
                    && column.rowTop(message.id()) < list.scroll() + list.viewport())
                    ids << message.id();
            }
            return ids;
        };
        auto allBuilt = [&] {
            const QStringList ids = onScreen();
            return std::all_of(ids.begin(), ids.end(), [&](const QString& id) { return column.view(id); });
        };
        for (int step = 0; step < 10; ++step) {
            list.setScroll(list.scroll() - 150);
            QTRY_VERIFY_WITH_TIMEOUT(allBuilt(), 30'000);
            const QStringList ids = onScreen();
            QVERIFY(ids.size() > 1);
            for (qsizetype i = 1; i < ids.size(); ++i) {
                QCOMPARE(
                    column.view(ids[i])->geometry().top() - column.view(ids[i - 1])->geometry().bottom() - 1,
                    ConversationColumn::SPACING);
            }
        }
    }

    void typedTextGrowsItsRowAlsoWhileHidden()
    {
        List list;
        auto manager = std::make_shared<AgentManager>();
        list.view.setMessages({ Message("T", MessageType::agentMessage, "x", {}, manager), request("R") });
        QVERIFY(showAndSettle(list.view));
        const int before = list.view.column()->rowTop("R");
        manager->setPrintedContent("一\n二\n三");
        QTRY_VERIFY_WITH_TIMEOUT(list.view.column()->rowTop("R") > before, 30'000);

        list.view.hide();
        const int shown = list.view.column()->rowTop("R");
        manager->setPrintedContent("一\n二\n三\n四\n五\n六");
        QCoreApplication::processEvents();
        list.view.show();
        QTRY_VERIFY_WITH_TIMEOUT(list.view.column()->rowTop("R") > shown, 30'000);
        QCOMPARE(list.view.column()->rowBottom("T"),
            list.view.column()->rowTop("T")
                + list.view.messageView("T")->heightForWidth(list.view.messageView("T")->width()));
    }

    void finishedMovieClickPlaysIt()
    {
        // A movie (a file that is gone, or no movie, is not loaded at all).
        QTemporaryDir dir;
        const QString movie = dir.filePath(QStringLiteral("cut.mov"));
        QVERIFY(MediaFixtures::makeVideo(movie, { .size = QSize(64, 48), .seconds = 0.5 }));
        TestLogs logs;
        StillCache stills;
        PlayViewModel player(logs.biz, *stills.pool());
        TavorinScrollView view(nullptr, &player, stills);
        view.resize(TavorinScrollView::WIDTH, 500);
        view.setMessages({ request("R"), finVideo("F", movie, 0.8) });
        QVERIFY(showAndSettle(view));
        FinVideoItem* card = view.messageView("F")->finVideoItem();
        const QString caption = card->caption();
        QSignalSpy asked(&view, &TavorinScrollView::playRequested);
        QSignalSpy changed(&player, &PlayViewModel::currentItemChanged);
        QTest::mouseClick(card->leftVideoFace(), Qt::LeftButton, {}, QPoint(50, 80));
        QCOMPARE(asked.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 30'000); // once the movie has opened
        QVERIFY(player.hasCurrentItem());
        // The player's change leaves every card as it was, caption included.
        QCOMPARE(view.messageView("F")->finVideoItem(), card);
        QCOMPARE(card->caption(), caption);
    }
};

QTEST_MAIN(TestTavorinScrollView)
#include "TestTavorinScrollView.moc"
