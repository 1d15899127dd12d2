// The message view: each kind of message drawn by its box, nothing for a field the kind needs but
// lacks; a newer version of the same message updates the boxes in place, keeping their state.
#include "ConversationSamples.h"
#include "service/edit/StillCache.h"
#include "viz/AgentMsgInfoBox.h"
#include "viz/FinVideoItem.h"
#include "viz/MessageView.h"
#include "viz/RequestBox.h"
#include "viz/SublineItemList.h"
#include "viz/clip/ClipVizItemView.h"
#include "viz/clip/ListingBox.h"

#include <QLayout>
#include <QTest>

using namespace ConversationSamples;

// Each case builds a MessageView over one message and draws every still from the single StillCache
// held here, so views made in different cases share it.
class TestMessageView : public QObject {
    Q_OBJECT
private:
    // The stills every view of the test draws from.
    StillCache m_stills;

private slots:
    // Rows separate a missing field from an empty one: a listing with an empty tile list still
    // gets its grid, while a listing whose items are absent, a card missing either its path or its
    // ratio, and an assistant message with neither text nor rows get no box at all.
    void boxesByKind_data()
    {
        QTest::addColumn<Message>("message");
        QTest::addColumn<QString>("boxes"); // r request, l listing, a assistant text, s rows, f card
        QTest::newRow("request") << request("m", "") << "r";
        QTest::newRow("listing") << listing("m", tiles(3)) << "l";
        QTest::newRow("listing, empty list") << listing("m", QList<ClipVizItem>()) << "l";
        QTest::newRow("listing without items") << listing("m", std::nullopt) << "";
        QTest::newRow("assistant text") << agentText("m", "好的") << "a";
        QTest::newRow("assistant rows") << agentRows("m", 2) << "s";
        QTest::newRow("assistant text and rows") << Message(
            "m", MessageType::agentMessage, "x", {}, std::make_shared<AgentManager>(), {}, {}, sublines(1))
                                                 << "as";
        QTest::newRow("assistant with neither") << Message("m", MessageType::agentMessage, "not drawn") << "";
        QTest::newRow("finished video") << finVideo("m", "/v/cut.mov", 0.8) << "f";
        QTest::newRow("video without ratio") << finVideo("m", "/v/cut.mov", std::nullopt) << "";
        QTest::newRow("ratio without video") << finVideo("m", std::nullopt, 0.8) << "";
    }
    // Letters are appended in the fixed order r, l, a, s, f, so each expected string must follow
    // that order; text with rows is therefore "as", never "sa".
    void boxesByKind()
    {
        QFETCH(Message, message);
        QFETCH(QString, boxes);
        MessageView view(message, m_stills);
        QString found;
        if (view.requestBox())
            found += 'r';
        if (view.listingBox())
            found += 'l';
        if (view.agentMsgInfoBox())
            found += 'a';
        if (view.sublineItemList())
            found += 's';
        if (view.finVideoItem())
            found += 'f';
        QCOMPARE(found, boxes);
        QCOMPARE(view.messageId(), QStringLiteral("m"));
        // The row list's object name is the message id with "-sublines" appended, here
        // "m-sublines".
        if (view.sublineItemList())
            QCOMPARE(view.sublineItemList()->objectName(), QStringLiteral("m-sublines"));
    }

    // The text box and the row list stack in one column, both flush with the left edge.
    void textAboveRowsEightApart()
    {
        auto manager = std::make_shared<AgentManager>();
        manager->setPrintedContent("正在分析");
        MessageView view(
            Message("m", MessageType::agentMessage, "x", {}, manager, {}, {}, sublines(2)), m_stills);
        // Sizing to heightForWidth and activating the layout gives each box its final geometry
        // before it is read.
        view.resize(560, view.heightForWidth(560));
        view.layout()->activate();
        // QRect::bottom() is top + height − 1, so the extra 1 is subtracted to get the true gap of
        // 8 points.
        QCOMPARE(
            view.sublineItemList()->geometry().top() - view.agentMsgInfoBox()->geometry().bottom() - 1, 8);
        QCOMPARE(view.agentMsgInfoBox()->geometry().left(), 0);
        QCOMPARE(view.sublineItemList()->geometry().left(), 0);
    }

    // setMessage must update the existing child boxes rather than build new ones, so their
    // pointers are compared before and after.
    void updatesKeepTheBoxes()
    {
        MessageView grid(listing("g", tiles(4)), m_stills);
        ListingBox* box = grid.listingBox();
        // Only the tile states change here; the fourth tile turning done shows the grid's tiles
        // were updated where they stand.
        grid.setMessage(listing("g", tiles(4, ClipVizStatus::done)));
        QCOMPARE(grid.listingBox(), box);
        QCOMPARE(box->tiles().at(3)->status(), ClipVizStatus::done);
        // More tiles: the same grid, one row taller, and the message with it.
        grid.setMessage(listing("g", tiles(8)));
        QCOMPARE(grid.listingBox(), box);
        QCOMPARE(grid.sizeHint().height(), 104);

        MessageView card(finVideo("f", "/v/cut.mov", 0.8), m_stills);
        FinVideoItem* item = card.finVideoItem();
        const QString caption = item->caption();
        // Twenty identical updates must neither replace the card nor pick its caption again.
        for (int i = 0; i < 20; ++i)
            card.setMessage(finVideo("f", "/v/cut.mov", 0.8));
        QCOMPARE(card.finVideoItem(), item);
        QCOMPARE(item->caption(), caption); // drawn once per card
        // A new path reaches the card kept by the earlier updates.
        card.setMessage(finVideo("f", "/v/other.mov", 0.8));
        QCOMPARE(card.finVideoItem()->videoPath(), QStringLiteral("/v/other.mov"));

        // The typed text follows the manager without any update of the message.
        auto manager = std::make_shared<AgentManager>();
        // The text box reads the shared manager directly, so setting printed content on it raises
        // the height with no setMessage call.
        MessageView text(Message("a", MessageType::agentMessage, "x", {}, manager), m_stills);
        const int before = text.agentMsgInfoBox()->heightForWidth(560);
        manager->setPrintedContent("一\n二\n三");
        QVERIFY(text.agentMsgInfoBox()->heightForWidth(560) > before);
    }
};

// The class is declared in this .cpp, so its moc output is included below for Q_OBJECT to link.
QTEST_MAIN(TestMessageView)
#include "TestMessageView.moc"
