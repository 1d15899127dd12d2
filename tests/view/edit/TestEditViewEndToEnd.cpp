// The whole road through the editing screen against the stand-in server, the way a person goes
// it: with a project open, the chooser hands over two clips and a photo, the tiles go from
// waiting to done, the per-clip rows show the server's descriptions, the finished-video card
// appears and a click on it plays that movie in the player; a typed wish brings a second card
// with a different movie.
#include "support/FittedClips.h"
#include "support/KeyInput.h"
#include "support/MediaFixtures.h"
#include "support/StandinEditSession.h"
#include "view/common/TopNavBar.h"
#include "view/edit/ChatInputView.h"
#include "view/edit/EditView.h"
#include "view/edit/PlayerView.h"
#include "view/edit/Shots.h"
#include "view/edit/Toolbox.h"
#include "viz/FinVideoItem.h"
#include "viz/MessageView.h"
#include "viz/SublineItemList.h"
#include "viz/SublineItemView.h"
#include "viz/TavorinScrollView.h"
#include "viz/clip/ClipVizItemView.h"
#include "viz/clip/ListingBox.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMediaPlayer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {
QList<Message> ofType(const EditViewModel& edit, MessageType type)
{
    QList<Message> found;
    for (const Message& message : edit.messages())
        if (message.type() == type)
            found << message;
    return found;
}

bool endedWithApology(const EditViewModel& edit)
{
    return !edit.messages().isEmpty() && edit.messages().last().content() == EditViewModel::APOLOGY;
}

// Waits until the session holds `count` finished-video messages and has shown all it posted.
bool waitForCards(const EditViewModel& edit, int count)
{
    const bool ended = QTest::qWaitFor(
        [&] {
            return endedWithApology(edit)
                || (ofType(edit, MessageType::finVideo).size() >= count && !edit.isRevealing());
        },
        180'000);
    return ended && ofType(edit, MessageType::finVideo).size() == count;
}

} // namespace

class TestEditViewEndToEnd : public QObject {
    Q_OBJECT

    // Clicks the card of `message` and checks that the player plays its movie.
    void playCard(StandinEditSession& s, EditView& view, const Message& message)
    {
        QTRY_VERIFY_WITH_TIMEOUT(view.conversation()->messageView(message.id()), 30'000);
        FinVideoItem* card = view.conversation()->messageView(message.id())->finVideoItem();
        QVERIFY(card);
        QTRY_VERIFY_WITH_TIMEOUT(card->isVisible(), 30'000);
        QTest::mouseClick(card, Qt::LeftButton, {}, card->boxGeometry().center());
        const QString path = message.videoPath().value();
        QVERIFY(s.player.currentItem());
        QCOMPARE(s.player.currentItem()->path, path);
        QCOMPARE(s.player.player()->source(), QUrl::fromLocalFile(path));
        QVERIFY(view.playerView()->showsPlayer());
        QTRY_COMPARE_WITH_TIMEOUT(s.player.player()->playbackState(), QMediaPlayer::PlayingState, 30'000);
    }

private slots:
    void addsMediaPlaysTheCutAndRevisesItFromAWish()
    {
        StandinEditSession s(0.1);
        const QStringList files { s.dir.filePath(QStringLiteral("harbour.mp4")),
            s.dir.filePath(QStringLiteral("street.MOV")), s.dir.filePath(QStringLiteral("portrait.png")) };
        QVERIFY(MediaFixtures::makeVideo(files[0], { .size = QSize(160, 96), .seconds = 2.0 }));
        QVERIFY(MediaFixtures::makeVideo(files[1], { .size = QSize(192, 108), .seconds = 3.0 }));
        QVERIFY(FittedClips::makeFlatPhoto(files[2], QSize(300, 400), MediaFixtures::markerColour(3)));

        EditView view(s.edit, s.project, s.player, s.profile);
        view.resize(1280, 860);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.toolbox()->setChooseFiles([files](QWidget*, Toolbox::Chosen chosen) {
            QList<QUrl> urls;
            for (const QString& file : files)
                urls << QUrl::fromLocalFile(file);
            chosen(urls);
        });
        QList<QList<ClipVizStatus>> states;
        connect(
            &s.edit, &EditViewModel::vizItemStatesChanged, &view, [&] { states << s.edit.vizItemStates(); });

        QTest::mouseClick(view.toolbox()->addMediaButton(), Qt::LeftButton);
        QVERIFY2(waitForCards(s.edit, 1), qPrintable(s.server.output().right(2000)));
        Shots::save(view.grab(), QStringLiteral("edit-end-to-end-first-cut"));

        // Every tile went from waiting to loading to done, and the grid shows them done.
        QCOMPARE(states.first(),
            QList<ClipVizStatus>({ ClipVizStatus::staticV, ClipVizStatus::staticV, ClipVizStatus::staticI }));
        for (int i = 0; i < files.size(); ++i) {
            QList<ClipVizStatus> seen;
            for (const QList<ClipVizStatus>& snapshot : states)
                if (seen.isEmpty() || seen.last() != snapshot.at(i))
                    seen << snapshot.at(i);
            QCOMPARE(seen.mid(1), QList<ClipVizStatus>({ ClipVizStatus::loading, ClipVizStatus::done }));
        }
        const QList<Message> grids = ofType(s.edit, MessageType::listingBox);
        QCOMPARE(grids.size(), 1);
        MessageView* grid = view.conversation()->messageView(grids.first().id());
        QVERIFY(grid && grid->listingBox());
        QCOMPARE(grid->listingBox()->tiles().size(), 3);
        for (ClipVizItemView* tile : grid->listingBox()->tiles())
            QCOMPARE(tile->status(), ClipVizStatus::done);
        QCOMPARE(grid->listingBox()->tiles().at(1)->fileName(), QStringLiteral("street.MOV"));

        // One row per file, in the chosen order, with the server's description of its frame.
        Message rowsMessage;
        for (const Message& message : ofType(s.edit, MessageType::agentMessage))
            if (message.sublineItems())
                rowsMessage = message;
        MessageView* rowsView = view.conversation()->messageView(rowsMessage.id());
        QVERIFY(rowsView && rowsView->sublineItemList());
        const QList<SublineItemView*> rows = rowsView->sublineItemList()->rows();
        QCOMPARE(rows.size(), 3);
        const QStringList shapes { "一张横向的画面", "一张横向的画面", "一张竖向的画面" };
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i]->item().id, QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0')));
            QCOMPARE(rows[i]->item().mediaPath, files[i]);
            QVERIFY2(
                rows[i]->item().logContent.startsWith(shapes[i]), qPrintable(rows[i]->item().logContent));
        }

        // The card plays its movie in the player.
        const Message first = ofType(s.edit, MessageType::finVideo).first();
        QVERIFY(QFileInfo::exists(first.videoPath().value()));
        QVERIFY(!view.playerView()->showsPlayer());
        playCard(s, view, first);

        // A wish typed and submitted brings a second card with another movie.
        QPlainTextEdit* input = view.toolbox()->chatInput()->editor();
        input->setFocus();
        KeyInput::typeText(input, QStringLiteral("倒过来放"));
        QCOMPARE(s.edit.inputText(), QStringLiteral("倒过来放"));
        QVERIFY(view.toolbox()->submitButton()->isEnabled());
        QTest::mouseClick(view.toolbox()->submitButton(), Qt::LeftButton);
        QVERIFY(input->toPlainText().isEmpty());
        QVERIFY(!view.toolbox()->submitButton()->isEnabled());
        const QList<Message> requests = ofType(s.edit, MessageType::request);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().content(), QStringLiteral("倒过来放"));
        QVERIFY2(waitForCards(s.edit, 2), qPrintable(s.server.output().right(2000)));
        const Message second = ofType(s.edit, MessageType::finVideo).last();
        QVERIFY(second.videoPath() != first.videoPath());
        QVERIFY(QFileInfo::exists(second.videoPath().value()));
        playCard(s, view, second);
        Shots::save(view.grab(), QStringLiteral("edit-end-to-end-revised"));
        s.player.reset();
    }
};

QTEST_MAIN(TestEditViewEndToEnd)
#include "TestEditViewEndToEnd.moc"
