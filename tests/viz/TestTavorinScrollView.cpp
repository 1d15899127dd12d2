// The conversation list: scrolls (animated) to the newest message on appearing and on every
// change of the message count, never otherwise; rows keyed by message id, updated in place and
// built only near the visible area; a click on a finished-video card plays it in the player, and
// the card keeps its caption when the player changes.
#include "ConversationSamples.h"
#include "support/AnimationSteps.h"
#include "viewmodel/edit/PlayViewModel.h"
#include "viz/ConversationColumn.h"
#include "viz/FinVideoItem.h"
#include "viz/LeftVideoFace.h"
#include "viz/MessageView.h"
#include "viz/TavorinScrollView.h"
#include "viz/clip/ListingBox.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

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
    TavorinScrollView view { nullptr, nullptr };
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
        QCOMPARE(list.view.messageView("A")->geometry().left(), ConversationColumn::INSET);
    }

    void withoutAutoScrollNothingMovesByItself()
    {
        List list;
        list.view.setAutoScroll(false);
        QList<Message> messages = conversation(30);
        list.view.setMessages(messages);
        list.view.show();
        QTest::qWait(400);
        QCOMPARE(list.scroll(), 0);
        messages.append(request("NEW"));
        list.view.setMessages(messages);
        QTest::qWait(400);
        QVERIFY(!list.view.isScrolling());
        QCOMPARE(list.scroll(), 0);
    }

    void rowsByIdBuiltOnDemand()
    {
        List list;
        list.view.setMessages(conversation(2000));
        QVERIFY(showAndSettle(list.view));
        QCOMPARE(list.bottomOnScreen("M1999"), list.viewport());
        // Only the rows near the end were built.
        const QList<MessageView*> built = list.view.column()->builtViews();
        QVERIFY2(built.size() < 40, qPrintable(QString::number(built.size())));
        QVERIFY(list.view.messageView("M1999"));
        QVERIFY(!list.view.messageView("M1000"));

        // Scrolling there builds the rows there.
        list.setScroll(list.view.column()->rowTop("M1000"));
        QVERIFY(list.view.messageView("M1000"));
        QVERIFY(list.view.messageView("M1001")->listingBox());
        list.setScroll(0);
        QVERIFY(list.view.messageView("M0000"));

        // Updating keeps each built row's view; removed ids lose theirs, new ones come in order.
        MessageView* kept = list.view.messageView("M0001");
        QList<Message> messages = conversation(2000);
        messages.removeAt(0);
        messages.insert(1, request("INSERTED"));
        list.view.setMessages(messages);
        QCOMPARE(list.view.messageView("M0001"), kept);
        QVERIFY(!list.view.messageView("M0000"));
        QVERIFY(list.view.column()->rowTop("INSERTED") > list.view.column()->rowTop("M0001"));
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
        // Scrolling up a little at a time never shows a gap: consecutive rows stay 12 apart.
        for (int step = 0; step < 10; ++step) {
            list.setScroll(list.scroll() - 150);
            const QList<MessageView*> views = list.view.column()->builtViews();
            for (qsizetype i = 1; i < views.size(); ++i) {
                if (views[i]->geometry().top() < list.scroll()
                    || views[i]->geometry().top() > list.scroll() + list.viewport())
                    continue;
                QCOMPARE(views[i]->geometry().top() - views[i - 1]->geometry().bottom() - 1,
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
        PlayViewModel player;
        TavorinScrollView view(nullptr, &player);
        view.resize(TavorinScrollView::WIDTH, 500);
        view.setMessages({ request("R"), finVideo("F", "/nowhere/cut.mov", 0.8) });
        QVERIFY(showAndSettle(view));
        FinVideoItem* card = view.messageView("F")->finVideoItem();
        const QString caption = card->caption();
        QSignalSpy asked(&view, &TavorinScrollView::playRequested);
        QSignalSpy changed(&player, &PlayViewModel::currentItemChanged);
        QTest::mouseClick(card->leftVideoFace(), Qt::LeftButton, {}, QPoint(50, 80));
        QCOMPARE(asked.count(), 1);
        QCOMPARE(changed.count(), 1);
        QVERIFY(player.hasCurrentItem());
        // The player's change leaves every card as it was, caption included.
        QCOMPARE(view.messageView("F")->finVideoItem(), card);
        QCOMPARE(card->caption(), caption);
    }
};

QTEST_MAIN(TestTavorinScrollView)
#include "TestTavorinScrollView.moc"
