// The conversation list over a real editing session against the stand-in: an addition of a clip
// and two photos, then a typed revision. The tile grid is one grid whose tiles follow sampling in
// place, the per-clip rows get their pictures, each finished movie gets its card (which keeps its
// caption while the session goes on), a click on a card plays its movie, and the list ends on the
// newest message.
#include "support/HeldMediaPool.h"
#include "support/MediaFixtures.h"
#include "support/StandinEditSession.h"
#include "viz/ConversationColumn.h"
#include "viz/FinVideoItem.h"
#include "viz/FitItemView.h"
#include "viz/LeftVideoFace.h"
#include "viz/MessageView.h"
#include "viz/SublineItemList.h"
#include "viz/SublineItemView.h"
#include "viz/TavorinScrollView.h"
#include "viz/VideoThumbnailView.h"
#include "viz/clip/ClipVizItemView.h"
#include "viz/clip/ListingBox.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {
const Message* lastOfType(const QList<Message>& messages, MessageType type)
{
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (it->type() == type)
            return &*it;
    }
    return nullptr;
}
} // namespace

class TestConversationFlow : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_media;

private slots:
    void additionAndRevision()
    {
        const QString clip = m_media.filePath(QStringLiteral("park.mp4"));
        const QString photo1 = m_media.filePath(QStringLiteral("a.png"));
        const QString photo2 = m_media.filePath(QStringLiteral("b.jpg"));
        QVERIFY(MediaFixtures::makeVideo(clip, { .size = QSize(160, 96), .seconds = 1.0 }));
        QVERIFY(MediaFixtures::makePhoto(photo1, QSize(300, 400)));
        QVERIFY(MediaFixtures::makePhoto(photo2, QSize(400, 300)));

        StandinEditSession f(0.05);
        TavorinScrollView view(&f.edit, &f.player, f.stills);
        view.resize(TavorinScrollView::WIDTH, 700);
        view.show();

        // The grid is made once and its tiles follow the states in place.
        QPointer<ListingBox> grid;
        QList<ClipVizStatus> seen;
        QObject::connect(&f.edit, &EditViewModel::messagesChanged, &view, [&] {
            const Message* listing = lastOfType(f.edit.messages(), MessageType::listingBox);
            MessageView* row = listing ? view.messageView(listing->id()) : nullptr;
            if (!row || !row->listingBox())
                return;
            if (!grid)
                grid = row->listingBox();
            QVERIFY(row->listingBox() == grid);
            seen << grid->tiles().first()->status();
        });
        // The media work waits until the grid has shown its first tile sampling, however slowly
        // the grid is revealed on a busy machine.
        auto held = std::make_unique<HeldMediaPool>(f.media);
        f.edit.addMediaItems(
            { QUrl::fromLocalFile(clip), QUrl::fromLocalFile(photo1), QUrl::fromLocalFile(photo2) });
        const auto firstTileLoading = [&] {
            const Message* listing = lastOfType(f.edit.messages(), MessageType::listingBox);
            MessageView* row = listing ? view.messageView(listing->id()) : nullptr;
            return row && row->listingBox() && !row->listingBox()->tiles().isEmpty()
                && row->listingBox()->tiles().first()->status() == ClipVizStatus::loading;
        };
        QTRY_VERIFY_WITH_TIMEOUT(firstTileLoading(), 30'000);
        held.reset();
        QTRY_VERIFY_WITH_TIMEOUT(f.edit.hasCurrentRehearsal() && !f.edit.isRevealing(), 60000);
        QVERIFY(grid);
        QCOMPARE(grid->tiles().size(), 3);
        for (ClipVizItemView* tile : grid->tiles())
            QCOMPARE(tile->status(), ClipVizStatus::done);

        // The rows, with their pictures.
        const QList<Message> messages = f.edit.messages();
        const Message* rowsMessage = nullptr;
        for (const Message& m : messages) {
            if (m.sublineItems())
                rowsMessage = &m;
        }
        QVERIFY(rowsMessage);
        view.scrollArea()->verticalScrollBar()->setValue(view.column()->rowTop(rowsMessage->id()));
        SublineItemList* list = view.messageView(rowsMessage->id())->sublineItemList();
        QCOMPARE(list->rows().size(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(!list->rows()[0]->thumbnail()->videoView()->thumbnail().isNull(), 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(!list->rows()[1]->thumbnail()->image().isNull(), 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(!list->rows()[2]->thumbnail()->image().isNull(), 30'000);
        for (SublineItemView* row : list->rows())
            QVERIFY(!SublineItemView::trimmedLogContent(row->item().logContent, false).isEmpty());

        // The card; a click plays its movie.
        const Message firstCut = *lastOfType(messages, MessageType::finVideo);
        view.scrollArea()->verticalScrollBar()->setValue(view.column()->rowTop(firstCut.id()));
        FinVideoItem* card = view.messageView(firstCut.id())->finVideoItem();
        QVERIFY(card);
        const QString caption = card->caption();
        QTRY_VERIFY_WITH_TIMEOUT(!card->leftVideoFace()->thumbnail().isNull(), 30'000);
        QTest::mouseClick(card->leftVideoFace(), Qt::LeftButton, {}, QPoint(50, 80));
        QTRY_VERIFY_WITH_TIMEOUT(f.player.hasCurrentItem(), 30'000); // once the movie has opened
        QCOMPARE(f.player.currentItem()->path, *firstCut.videoPath());

        // A revision: its request, text and second card follow; the first card is untouched.
        f.edit.setInputText(QStringLiteral("倒过来放"));
        f.edit.submitText();
        QTRY_VERIFY_WITH_TIMEOUT(
            f.edit.messages().size() == messages.size() + 3 && !f.edit.isRevealing(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!view.isScrolling(), 30'000);
        QCOMPARE(view.messageView(firstCut.id())->finVideoItem(), card);
        QCOMPARE(card->caption(), caption);
        const Message secondCut = f.edit.messages().last();
        QVERIFY(view.messageView(secondCut.id())->finVideoItem());
        QCOMPARE(view.column()->rowBottom(secondCut.id()) - view.scrollArea()->verticalScrollBar()->value(),
            view.scrollArea()->viewport()->height());
    }
};

QTEST_MAIN(TestConversationFlow)
#include "TestConversationFlow.moc"
