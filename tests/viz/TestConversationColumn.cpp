// The rows of the conversation list and its one model: a row's height before its view is made is
// what the view measures, so making views never moves what is on screen; making views does not
// run inside itself; the rows follow the model through resets, appends and updates by id.
#include "ConversationSamples.h"
#include "service/edit/StillCache.h"
#include "viewmodel/conversation/ConversationModel.h"
#include "viz/ConversationColumn.h"
#include "viz/FinVideoItem.h"
#include "viz/FitItemView.h"
#include "viz/MessageView.h"
#include "viz/SublineItemList.h"
#include "viz/SublineItemView.h"
#include "viz/TavorinScrollView.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace ConversationSamples;

namespace {
constexpr int WIDTH = TavorinScrollView::ROW_WIDTH;

int measured(MessageView& view)
{
    return view.hasHeightForWidth() ? view.heightForWidth(WIDTH) : view.sizeHint().height();
}

// Log rows whose files are of no picture kind: their tiles keep one shape.
Message logRows(const QString& id, int count)
{
    QList<SublineItem> rows = sublines(count);
    for (SublineItem& row : rows)
        row.mediaPath.replace(QStringLiteral(".heic"), QStringLiteral(".txt"));
    return Message(id, MessageType::agentMessage, {}, {}, {}, {}, {}, rows);
}

QString text(int i)
{
    // Long enough to wrap, of lengths that vary from row to row.
    return QStringLiteral("好的，我来处理。\n- 第一步\n  - 细节\n1. ")
        + QString(20 + i % 9 * 23, QChar(0x5B57));
}

// Shows the list and waits for its scroll on appearing to end, then for the rows made ahead.
bool showAndSettle(TavorinScrollView& view)
{
    QSignalSpy ended(&view.scrollAnimation(), &QAbstractAnimation::finished);
    view.show();
    return QTest::qWaitFor([&] { return !ended.isEmpty() && !view.column()->isBuildingAhead(); }, 30'000);
}
} // namespace

class TestConversationColumn : public QObject {
    Q_OBJECT
private:
    // The stills every view of the test draws from.
    StillCache m_stills;

private slots:
    void heightBeforeTheViewIsWhatTheViewMeasures_data()
    {
        QTest::addColumn<Message>("message");
        QTest::newRow("short request") << request("R");
        QTest::newRow("long request") << request("R", QString(45, QChar(0x5B57)));
        QTest::newRow("two-line request") << request("R", QStringLiteral("一\n二"));
        QTest::newRow("empty grid") << listing("G", QList<ClipVizItem>());
        QTest::newRow("grid of 12") << listing("G", tiles(12));
        QTest::newRow("grid without tiles") << listing("G", std::nullopt);
        QTest::newRow("assistant text") << agentText("T", text(3));
        QTest::newRow("empty assistant text") << agentText("T", QString());
        QTest::newRow("log rows") << agentRows("L", 3);
        Message both = agentText("B", text(5));
        both.setSublineItems(sublines(2));
        QTest::newRow("text and log rows") << both;
        QTest::newRow("neither") << Message("N", MessageType::agentMessage, {});
        QTest::newRow("movie card") << finVideo("F", QStringLiteral("/nowhere/cut.mov"), 0.8);
        QTest::newRow("wide movie card") << finVideo("F", QStringLiteral("/nowhere/cut.mov"), 1.7);
        QTest::newRow("card without ratio")
            << finVideo("F", QStringLiteral("/nowhere/cut.mov"), std::nullopt);
    }

    void heightBeforeTheViewIsWhatTheViewMeasures()
    {
        QFETCH(Message, message);
        const MessageView::Kept kept = MessageView::keptFor(message);
        MessageView view(message, m_stills, nullptr, kept);
        QCOMPARE(MessageView::heightFor(m_stills, message, WIDTH, kept), measured(view));
        // Every caption a card can draw.
        if (message.type() == MessageType::finVideo && message.aspectRatio()) {
            for (const QString& caption : FinVideoItem::messages()) {
                MessageView card(message, m_stills, nullptr, { caption });
                QCOMPARE(MessageView::heightFor(m_stills, message, WIDTH, { caption }), measured(card));
            }
        }
    }

    void aPhotoThatFailedBeforeKeepsItsRowHeight()
    {
        // Photos that are not there.
        QList<SublineItem> items = sublines(2);
        for (SublineItem& item : items)
            item.mediaPath.replace(QStringLiteral(".heic"), QStringLiteral(".jpg"));
        const Message rows(QStringLiteral("L"), MessageType::agentMessage, {}, {}, {}, {}, {}, items);
        {
            MessageView first(rows, m_stills);
            first.show();
            for (SublineItemView* row : first.sublineItemList()->rows())
                QTRY_VERIFY_WITH_TIMEOUT(row->thumbnail()->imageFailed(), 30'000);
        }
        MessageView again(rows, m_stills, nullptr, {});
        const int before = MessageView::heightFor(m_stills, rows, WIDTH, {});
        QCOMPARE(measured(again), before);
        // Shown, it is told of the failure again: nothing changes.
        QList<std::shared_ptr<QSignalSpy>> told;
        for (SublineItemView* row : again.sublineItemList()->rows())
            told << std::make_shared<QSignalSpy>(row->thumbnail(), &FitItemView::contentChanged);
        again.show();
        for (const auto& spy : std::as_const(told))
            QTRY_COMPARE_WITH_TIMEOUT(spy->count(), 1, 30'000);
        QVERIFY(again.sublineItemList()->rows().first()->thumbnail()->imageFailed());
        QCOMPARE(measured(again), before);
    }

    void makingViewsNeverMovesWhatIsOnScreen()
    {
        QList<Message> messages;
        for (int i = 0; i < 300; ++i) {
            const QString id = QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0'));
            switch (i % 5) {
            case 0:
                messages.append(request(id, QString(10 + i % 40, QChar(0x5B57))));
                break;
            case 1:
                messages.append(listing(id, tiles(1 + i % 13)));
                break;
            case 2:
                messages.append(agentText(id, text(i)));
                break;
            case 3:
                messages.append(logRows(id, 1 + i % 4));
                break;
            default:
                messages.append(finVideo(id, QStringLiteral("/nowhere/cut.mov"), i % 2 ? 0.8 : 1.7));
                break;
            }
        }
        TavorinScrollView view(nullptr, nullptr, m_stills);
        view.resize(TavorinScrollView::WIDTH, 500);
        view.setMessages(messages);
        QVERIFY(showAndSettle(view));
        const int total = view.column()->contentHeight();
        QSignalSpy moved(view.column(), &ConversationColumn::contentMoved);
        QScrollBar* bar = view.scrollArea()->verticalScrollBar();
        // Up to the top and back, 300 points at a time, the rows ahead made in the idle turns.
        QList<int> stops;
        for (int value = bar->value() - 300; value > 0; value -= 300)
            stops << value;
        stops << 0 << bar->maximum() / 2;
        for (const int value : std::as_const(stops)) {
            bar->setValue(value);
            QVERIFY(QTest::qWaitFor([&view] { return !view.column()->isBuildingAhead(); }, 30'000));
            QCOMPARE(bar->value(), value);
        }
        QCOMPARE(moved.count(), 0);
        QCOMPARE(view.column()->contentHeight(), total);
    }

    void makingViewsDoesNotRunInsideItself()
    {
        // Text typed into rows without a view after their height was worked out: making their
        // views corrects their heights, which moves the content and asks for views again.
        QList<Message> messages;
        for (int i = 0; i < 60; ++i)
            messages.append(agentText(QStringLiteral("T%1").arg(i), QStringLiteral("短")));
        TavorinScrollView view(nullptr, nullptr, m_stills);
        view.resize(TavorinScrollView::WIDTH, 300);
        view.setMessages(messages);
        QVERIFY(showAndSettle(view));
        ConversationColumn* column = view.column();
        for (const Message& message : std::as_const(messages)) {
            if (!column->view(message.id()))
                message.agentManager()->setPrintedContent(text(7));
        }
        struct Nested {
            bool building = true;
            qsizetype before = 0;
            qsizetype after = 0;
        };
        QList<Nested> nested;
        QScrollBar* bar = view.scrollArea()->verticalScrollBar();
        connect(column, &ConversationColumn::contentMoved, this, [&] {
            Nested call;
            call.building = column->isBuilding();
            call.before = column->builtViews().size();
            column->ensureBuilt(bar->value(), view.scrollArea()->viewport()->height());
            call.after = column->builtViews().size();
            nested.append(call);
        });
        bar->setValue(column->rowTop("T40"));
        QVERIFY(QTest::qWaitFor([column] { return !column->isBuildingAhead(); }, 30'000));
        bar->setValue(0);
        QVERIFY(QTest::qWaitFor([column] { return !column->isBuildingAhead(); }, 30'000));
        QVERIFY(!nested.isEmpty());
        for (const Nested& call : std::as_const(nested)) {
            QVERIFY(call.building);
            QCOMPARE(call.after, call.before); // taken up once the running call is done
        }
        // Every view made sits where its row is, 12 points below the one before.
        const QList<MessageView*> views = column->builtViews();
        QVERIFY(!views.isEmpty());
        for (MessageView* row : views) {
            QCOMPARE(row->geometry().top(), column->rowTop(row->messageId()));
            QCOMPARE(row->geometry().bottom() + 1, column->rowBottom(row->messageId()));
        }
    }

    void rowsFollowTheModelById()
    {
        ConversationModel model;
        ConversationColumn column(m_stills);
        column.setRowGeometry(ConversationColumn::INSET, WIDTH);
        QSignalSpy changes(&column, &ConversationColumn::rowsChanged);
        column.setModel(&model);
        const auto order = [&column, &model] {
            QStringList ids;
            int last = -1;
            for (const Message& message : model.messages()) {
                if (column.rowTop(message.id()) <= last)
                    return QStringList { QStringLiteral("out of order") };
                last = column.rowTop(message.id());
                ids << message.id();
            }
            return ids;
        };

        // A repeated id is shown once, in its first place.
        model.setMessages({ request("A"), listing("B", tiles(2)), agentRows("C", 1), request("A", "again") });
        QCOMPARE(column.count(), 3);
        QCOMPARE(order(), QStringList({ "A", "B", "C" }));
        QCOMPARE(changes.takeLast().at(0).toBool(), true);

        // Views are made within a frame's budget; the rest follow in later turns.
        column.ensureBuilt(0, 2000);
        QTRY_VERIFY_WITH_TIMEOUT(column.view("B"), 30'000);
        MessageView* grid = column.view("B");

        // An update of a row with a view: the same view, the new content, the new height.
        model.update(listing("B", tiles(12)));
        QCOMPARE(column.view("B"), grid);
        QCOMPARE(grid->message().items()->size(), 12);
        QCOMPARE(column.rowBottom("B") - column.rowTop("B"),
            MessageView::heightFor(m_stills, *model.find("B"), WIDTH, {}));
        QCOMPARE(changes.takeLast().at(0).toBool(), false);

        // Appended, and appended again under a known id (an update).
        model.append(agentText("D", text(1)));
        QCOMPARE(column.count(), 4);
        QCOMPARE(column.lastId(), QStringLiteral("D"));
        QCOMPARE(changes.takeLast().at(0).toBool(), true);
        model.append(agentRows("C", 4));
        QCOMPARE(column.count(), 4);
        QCOMPARE(column.rowBottom("C") - column.rowTop("C"),
            MessageView::heightFor(m_stills, *model.find("C"), WIDTH, {}));
        QCOMPARE(order(), QStringList({ "A", "B", "C", "D" }));

        // An update of an id nobody has changes nothing.
        const int height = column.contentHeight();
        model.update(request("X"));
        QCOMPARE(column.count(), 4);
        QCOMPARE(column.contentHeight(), height);

        // A new list: views of ids still there stay.
        model.setMessages({ listing("B", tiles(3)), request("E") });
        QCOMPARE(order(), QStringList({ "B", "E" }));
        QCOMPARE(column.view("B"), grid);
        QCOMPARE(grid->message().items()->size(), 3);
        QVERIFY(!column.view("A"));

        // The model gone: no rows.
        {
            ConversationModel brief;
            brief.setMessages({ request("Z") });
            column.setModel(&brief);
            QCOMPARE(column.lastId(), QStringLiteral("Z"));
        }
        QCOMPARE(column.count(), 0);
        QVERIFY(!column.model());
    }
};

QTEST_MAIN(TestConversationColumn)
#include "TestConversationColumn.moc"
