// The whole road through the editing screen against the stand-in server, the way a person goes
// it: with a project open, the chooser hands over two clips and a photo, the tiles go from
// waiting to done, the per-clip rows show the server's descriptions, the finished-video card
// appears and a click on it plays that movie in the player; a typed wish brings a second card
// with a different movie. Names of any kind (control characters, 253 bytes) work like others. The
// ordinary faults along the way: a file that cannot be read, and signing out while the work runs.
#include "support/FittedClips.h"
#include "support/KeyInput.h"
#include "support/LogLines.h"
#include "support/MediaFixtures.h"
#include "support/StandinEditSession.h"
#include "view/common/TopNavBar.h"
#include "view/edit/ChatInputView.h"
#include "view/edit/EditView.h"
#include "view/edit/PlayerView.h"
#include "view/edit/Shots.h"
#include "view/edit/Toolbox.h"
#include "view/user/ProfileView.h"
#include "viz/FinVideoItem.h"
#include "viz/MessageView.h"
#include "viz/SublineItemList.h"
#include "viz/SublineItemView.h"
#include "viz/TavorinScrollView.h"
#include "viz/clip/ClipVizItemView.h"
#include "viz/clip/ListingBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMediaPlayer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>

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

// Waits until the session has posted and shown the apology.
bool waitForApology(const EditViewModel& edit)
{
    return QTest::qWaitFor([&] { return endedWithApology(edit) && !edit.isRevealing(); }, 120'000);
}

// The tiles of the session's only tile grid as the conversation shows them.
QList<ClipVizItemView*> shownTiles(const EditViewModel& edit, EditView& view)
{
    const QList<Message> grids = ofType(edit, MessageType::listingBox);
    if (grids.size() != 1)
        return {};
    MessageView* grid = view.conversation()->messageView(grids.first().id());
    return grid && grid->listingBox() ? grid->listingBox()->tiles() : QList<ClipVizItemView*>();
}

// The editing screen shown, with the chooser handing over `files` when the add button is pressed.
void showWithFiles(EditView& view, const QStringList& files)
{
    view.resize(1280, 860);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.toolbox()->setChooseFiles([files](QWidget*, Toolbox::Chosen chosen) {
        QList<QUrl> urls;
        for (const QString& file : files)
            urls << QUrl::fromLocalFile(file);
        chosen(urls);
    });
}

// Signs out the way a person does: the account sheet, its sign-out button, the confirmation.
void signOutThroughTheSheet(EditView& view)
{
    QTest::mouseClick(view.topNavBar()->profileButton(), Qt::LeftButton);
    QWidget* sheet = view.profileSheet();
    QVERIFY(sheet);
    ProfileView* account = sheet->findChild<ProfileView*>();
    QVERIFY(account);
    QTest::mouseClick(account->signOutButton(), Qt::LeftButton);
    QMessageBox* confirmation = account->confirmation();
    QVERIFY(confirmation);
    for (QAbstractButton* button : confirmation->buttons())
        if (button->text() == QStringLiteral("退出"))
            QTest::mouseClick(button, Qt::LeftButton);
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
        // Loaded once the movie has opened.
        QTRY_COMPARE_WITH_TIMEOUT(
            s.player.currentItem() ? s.player.currentItem()->path : QString(), path, 30'000);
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

        EditView view(s.edit, s.project, s.player, s.profile, s.stills);
        showWithFiles(view, files);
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

    // A file that cannot be read ends the addition in the apology, as it always did; but its tile
    // shows that it failed, no other tile goes on spinning, and the log tells which file failed
    // and why.
    void anUnreadableFileShowsItsFailureAndNothingSpinsOn()
    {
        StandinEditSession s(0.1);
        const QStringList files { s.dir.filePath(QStringLiteral("good1.mp4")),
            s.dir.filePath(QStringLiteral("good2.jpg")), s.dir.filePath(QStringLiteral("text.jpg")) };
        QVERIFY(MediaFixtures::makeVideo(files[0], { .size = QSize(160, 96), .seconds = 2.0 }));
        QVERIFY(MediaFixtures::makePhoto(files[1], QSize(400, 300)));
        QVERIFY(MediaFixtures::writeFile(files[2], "a text file renamed\n"));
        EditView view(s.edit, s.project, s.player, s.profile, s.stills);
        showWithFiles(view, files);

        QTest::mouseClick(view.toolbox()->addMediaButton(), Qt::LeftButton);
        QVERIFY2(waitForApology(s.edit), qPrintable(s.server.output().right(2000)));
        const QList<ClipVizItemView*> tiles = shownTiles(s.edit, view);
        QCOMPARE(tiles.size(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(tiles[2]->status(), ClipVizStatus::failed, 5'000);
        // The good files were either done before the failure or called off with it: back to
        // their kind's letter.
        QVERIFY(tiles[0]->status() == ClipVizStatus::done || tiles[0]->status() == ClipVizStatus::staticV);
        QVERIFY(tiles[1]->status() == ClipVizStatus::done || tiles[1]->status() == ClipVizStatus::staticI);
        QVERIFY(!s.edit.vizItemStates().contains(ClipVizStatus::loading));
        // The failed tile's badge is red.
        QTRY_VERIFY_WITH_TIMEOUT(!tiles[2]->isFading(), 5'000);
        const QColor badge = tiles[2]->grab().toImage().pixelColor(9, 13);
        QVERIFY2(badge.red() > 150 && badge.green() < 110 && badge.blue() < 110, qPrintable(badge.name()));
        Shots::save(view.grab(), QStringLiteral("edit-end-to-end-unreadable-file"));

        // The cause is in the log; the user reads only the apology.
        const QString cause = QStringLiteral(
            R"(Error Domain=Sample Code=1 "Failed to load image: not a photo: its content is neither JPEG nor PNG")");
        const QStringList lines = LogLines::read(s.logger);
        QVERIFY(lines.contains("ERROR SMPL-DETAIL 采样失败: " + files[2] + ", 错误: " + cause));
        QVERIFY(lines.contains("ERROR EDIT add media fail! " + cause));
        for (const Message& message : s.edit.messages())
            QVERIFY(!message.content().contains(QStringLiteral("Failed")));
    }

    // Any name the file system takes works: a name with a line feed, one with an escape and one
    // of 253 bytes are sampled, stored, described and fitted like any other.
    void namesOfAnyKindWork()
    {
        StandinEditSession s(0.1);
        const QStringList files { s.dir.filePath(QStringLiteral("good.jpg")),
            s.dir.filePath(QStringLiteral("line\nfeed.jpg")),
            s.dir.filePath(QStringLiteral("esc\x1b[31m.jpg")),
            s.dir.filePath(QString(83, QChar(0x6D77)) + QStringLiteral(".jpg")) };
        for (const QString& file : files)
            QVERIFY(MediaFixtures::makePhoto(file, QSize(400, 300)));
        EditView view(s.edit, s.project, s.player, s.profile, s.stills);
        showWithFiles(view, files);

        QTest::mouseClick(view.toolbox()->addMediaButton(), Qt::LeftButton);
        QVERIFY2(waitForCards(s.edit, 1), qPrintable(s.server.output().right(2000)));
        const QList<ClipVizItemView*> tiles = shownTiles(s.edit, view);
        QCOMPARE(tiles.size(), files.size());
        for (const ClipVizItemView* tile : tiles)
            QCOMPARE(tile->status(), ClipVizStatus::done);
        QStringList texts;
        for (const Message& message : s.edit.messages())
            texts << message.content();
        QVERIFY2(texts.contains(QStringLiteral("素材采样分析结果如下：\n- 图片采样：4个文件")),
            qPrintable(texts.join(" | ")));
        QCOMPARE(LogLines::read(s.logger).filter(QRegularExpression("^ERROR ")), QStringList());
        Shots::save(view.grab(), QStringLiteral("edit-end-to-end-names-of-any-kind"));
    }

    // Signing out while an addition runs calls it off: no step starts after the sign-out (no
    // upload, description, plan, fit or join), and a join under way leaves no movie.
    void signingOutCallsOffTheRunningAddition_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("while sampling") << "sampling";
        QTest::newRow("before planning") << "planning";
        QTest::newRow("while rendering") << "rendering";
    }
    void signingOutCallsOffTheRunningAddition()
    {
        QFETCH(QString, when);
        StandinEditSession s(0.1);
        QStringList files;
        for (int i = 0; i < 4; ++i) {
            files << s.dir.filePath(QStringLiteral("clip%1.mp4").arg(i));
            QVERIFY(MediaFixtures::makeVideo(files.last(), { .size = QSize(640, 360), .seconds = 3.0 }));
        }
        files << s.dir.filePath(QStringLiteral("photo.jpg"));
        QVERIFY(MediaFixtures::makePhoto(files.last(), QSize(1200, 900)));
        EditView view(s.edit, s.project, s.player, s.profile, s.stills);
        showWithFiles(view, files);
        const QString movies = s.dir.filePath(QStringLiteral("Videos/ZeloX"));

        // The moment to sign out: the first file starts sampling; sampling is over and the summary
        // shows; the movie's name is taken for the join.
        bool signedOut = false;
        qsizetype serverLinesAtSignOut = 0;
        auto signOut = [&] {
            if (signedOut)
                return;
            signedOut = true;
            serverLinesAtSignOut = s.server.output().count(QLatin1Char('\n'));
            signOutThroughTheSheet(view);
        };
        if (when == "sampling") {
            connect(&s.edit, &EditViewModel::vizItemStatesChanged, &view, [&] {
                if (s.edit.vizItemStates().contains(ClipVizStatus::loading))
                    signOut();
            });
        } else if (when == "planning") {
            connect(&s.edit, &EditViewModel::messagesChanged, &view, [&] {
                const auto shown = s.edit.messages();
                if (!shown.isEmpty()
                    && shown.last().content().startsWith(QStringLiteral("素材采样分析结果如下")))
                    signOut();
            });
        } else {
            // The name is taken before the clips are read and joined; the movie is written under
            // a temporary name only once they are, which may take too short a time to catch.
            // The log is read anew only when it grew, so each look costs the main thread next to
            // nothing and the sign-out follows the line within a turn or two.
            QTimer* watch = new QTimer(&view);
            connect(watch, &QTimer::timeout, &view, [&, seenSize = qint64(-1)]() mutable {
                const qint64 size = QFileInfo(s.logger.filePath()).size();
                if (size == seenSize)
                    return;
                seenSize = size;
                if (!LogLines::read(s.logger)
                         .filter(QStringLiteral("INFO REHEARSAL 输出文件路径: "))
                         .isEmpty())
                    signOut();
            });
            watch->start(0);
        }

        QTest::mouseClick(view.toolbox()->addMediaButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return LogLines::read(s.logger).contains(QStringLiteral("INFO EDIT add media cancelled"));
            },
            120'000));
        QVERIFY(signedOut);
        QVERIFY(!s.session.isLoggedIn());
        QVERIFY(s.edit.messages().isEmpty());
        QVERIFY(!s.edit.currentRehearsal());

        // No movie is left, finished or not.
        QCOMPARE(QDir(movies).entryList(QDir::Files | QDir::Hidden), QStringList());
        const QStringList lines = LogLines::read(s.logger);
        const QString server = s.server.output();
        if (when == "sampling") {
            // Nothing had been stored or described, and nothing was after.
            QVERIFY2(!server.contains(QStringLiteral("PUT ")), qPrintable(server));
            QVERIFY2(!server.contains(QStringLiteral("recoSmpl")), qPrintable(server));
            QVERIFY(lines.filter(QStringLiteral("SMPL采样成功")).isEmpty());
        }
        if (when == "rendering")
            QVERIFY(lines.contains(QStringLiteral("INFO REHEARSAL 开始粗剪视频")));
        if (when != "rendering") {
            QVERIFY2(!server.contains(QStringLiteral("rehearsalStep")), qPrintable(server));
            QVERIFY(lines.filter(QRegularExpression(QStringLiteral("FIT|开始粗剪视频"))).isEmpty());
        }
        // After the sign-out the server heard only the sign-out itself.
        const QStringList after
            = server.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(serverLinesAtSignOut);
        QCOMPARE(after.filter(QRegularExpression(QStringLiteral("recoSmpl|rehearsalStep|stsCredential"))),
            QStringList());
        QVERIFY(lines.filter(QStringLiteral("ERROR EDIT")).isEmpty());
    }
};

QTEST_MAIN(TestEditViewEndToEnd)
#include "TestEditViewEndToEnd.moc"
