// The toolbox: the submit button follows the session's text, the chosen files go to the session
// in one call and in the chooser's order, a cancelled chooser starts nothing, the default chooser
// is a window-modal dialog that offers photos and movies (camera files among them) in any letter
// case, and everything fits the box's 120 pixels.
#include "support/KeyInput.h"
#include "support/LogLines.h"
#include "support/MediaFixtures.h"
#include "support/OfflineEditSession.h"
#include "view/edit/ChatInputView.h"
#include "view/edit/Shots.h"
#include "view/edit/Toolbox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The first message of an addition starts with this text, as checked after the files are chosen.
const QString INTRO_START = QStringLiteral("你选择了以下素材");

// The patterns of a name filter such as "Text (*.a *.b)".
QStringList patterns(const QString& filter)
{
    // The capture is greedy, from the first "(" to the last ")". For example, "Media (*.jpg
    // *.png)" gives "*.jpg *.png", which splits into two patterns. A filter without parentheses
    // gives an empty capture, and so an empty list.
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral(R"(\((.*)\))")).match(filter);
    return match.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Returns the first message of the given type, or nullptr when there is none. Callers use the
// result both as a condition and to read the message's items.
const Message* findMessage(const EditViewModel& edit, MessageType type)
{
    for (const Message& message : edit.messages())
        if (message.type() == type)
            return &message;
    return nullptr;
}

// Waits until the addition has ended in its last message and the queue has shown it.
bool waitForApology(const EditViewModel& edit)
{
    // Polls for up to 30 s and returns false if the apology has not been shown by then.
    return QTest::qWaitFor(
        [&] {
            // isRevealing must be false as well, so that the queue has shown the last message and
            // not merely posted it.
            return !edit.isRevealing() && !edit.messages().isEmpty()
                && edit.messages().last().content() == EditViewModel::APOLOGY;
        },
        30'000);
}
// The names a file dialog's list shows, sorted.
QStringList listedNames(const QAbstractItemView& list)
{
    // Reads the names straight from the list's model under its root index, so the result does not
    // depend on what is scrolled into view.
    QStringList names;
    const QModelIndex root = list.rootIndex();
    for (int row = 0; row < list.model()->rowCount(root); ++row)
        names << list.model()->index(row, 0, root).data().toString();
    // The names are sorted so that the comparison does not depend on the dialog's own sort order.
    names.sort();
    return names;
}

// A toolbox shown in a window of its own, as the editing screen holds it.
struct ToolboxWindow {
    // The toolbox is created as a child of this window, which owns it and deletes it when the
    // window goes.
    QWidget window;
    Toolbox* toolbox;
    explicit ToolboxWindow(EditViewModel& edit)
        : toolbox(new Toolbox(edit, &window))
    {
        // The window is 120 high, the toolbox's own height.
        window.resize(600, 120);
        window.show();
    }
};
} // namespace

// Each slot builds its own offline session and toolbox. The three media files made in initTestCase
// are reused wherever a chooser must hand over files.
class TestToolbox : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The three files in the order they are handed over: a.jpg, b.MOV and c.PNG, with extensions
    // in mixed letter case.
    QList<QUrl> m_files;

private slots:
    void initTestCase()
    {
        const QString photo = m_dir.filePath(QStringLiteral("a.jpg"));
        const QString clip = m_dir.filePath(QStringLiteral("b.MOV"));
        const QString still = m_dir.filePath(QStringLiteral("c.PNG"));
        QVERIFY(MediaFixtures::makePhoto(photo, QSize(64, 48)));
        QVERIFY(MediaFixtures::makeVideo(clip, { .size = QSize(64, 48), .seconds = 1.0 }));
        QVERIFY(MediaFixtures::makePhoto(still, QSize(48, 64)));
        // The URLs keep this order, which the tile names are later compared against.
        m_files = { QUrl::fromLocalFile(photo), QUrl::fromLocalFile(clip), QUrl::fromLocalFile(still) };
    }

    void submitIsEnabledExactlyWhileTheTextIsNotEmpty_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        // Only the empty string disables the button.
        QTest::newRow("empty") << "" << false;
        // A single blank already counts as text.
        QTest::newRow("one blank") << " " << true;
        QTest::newRow("a line break") << "\n" << true;
        QTest::newRow("a wish") << "节奏快一点" << true;
    }
    void submitIsEnabledExactlyWhileTheTextIsNotEmpty()
    {
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        OfflineEditSession s;
        Toolbox toolbox(s.edit);
        toolbox.show();
        QVERIFY(!toolbox.submitButton()->isEnabled());
        // The text is first set through the session, and afterwards typed into the editor, so both
        // paths are checked.
        s.edit.setInputText(text);
        QCOMPARE(toolbox.submitButton()->isEnabled(), enabled);
        // An edit in the field follows too.
        s.edit.setInputText(QString());
        QVERIFY(!toolbox.submitButton()->isEnabled());
        toolbox.chatInput()->editor()->insertPlainText(text);
        QCOMPARE(toolbox.submitButton()->isEnabled(), enabled);
    }

    void submittingWithoutARoughCutChangesNothing()
    {
        OfflineEditSession s;
        // A project is open but nothing has been added, so no cut exists for the wish to revise.
        s.project.openProject(QStringLiteral("p1"));
        Toolbox toolbox(s.edit);
        toolbox.show();
        KeyInput::typeText(toolbox.chatInput()->editor(), QStringLiteral("换个开头"));
        QTest::mouseClick(toolbox.submitButton(), Qt::LeftButton);
        QCOMPARE(s.edit.inputText(), QStringLiteral("换个开头"));
        QCOMPARE(toolbox.chatInput()->editor()->toPlainText(), QStringLiteral("换个开头"));
        QVERIFY(s.edit.messages().isEmpty());
        QVERIFY(toolbox.submitButton()->isEnabled());
    }

    void theChosenFilesGoToTheSessionInOneCallAndACancelStartsNothing()
    {
        OfflineEditSession s;
        s.project.openProject(QStringLiteral("p1"));
        Toolbox toolbox(s.edit);
        toolbox.show();
        QList<Toolbox::Chosen> pending;
        QList<QWidget*> parents;
        // The replacement chooser records its parent and keeps the callback, so the test decides
        // when the choice comes back and what it holds.
        toolbox.setChooseFiles([&](QWidget* parent, Toolbox::Chosen chosen) {
            parents << parent;
            pending << std::move(chosen);
        });

        // Cancelled: nothing starts, and the button opens the chooser again at once.
        QTest::mouseClick(toolbox.addMediaButton(), Qt::LeftButton);
        // The chooser is given the toolbox as its parent.
        QCOMPARE(parents, QList<QWidget*>({ &toolbox }));
        QVERIFY(toolbox.isPickerPresented());
        // Calling back with an empty list is a cancel, and it ends the picker at once.
        pending.takeFirst()(QList<QUrl>());
        QVERIFY(!toolbox.isPickerPresented());
        // The short wait gives any queued work a chance to post a message before the check that
        // nothing started.
        QTest::qWait(50);
        QVERIFY(s.edit.messages().isEmpty());

        QTest::mouseClick(toolbox.addMediaButton(), Qt::LeftButton);
        // Exactly one callback is pending, so the second click opened one chooser and the first
        // callback was used up.
        QCOMPARE(pending.size(), 1);
        pending.takeFirst()(m_files);
        QVERIFY(!toolbox.isPickerPresented());
        // The opening message is posted during the callback itself, with no wait needed.
        QVERIFY(s.edit.messages().first().content().startsWith(INTRO_START));
        QVERIFY(QTest::qWaitFor([&] { return findMessage(s.edit, MessageType::listingBox); }, 30'000));
        QStringList names;
        for (const ClipVizItem& tile : findMessage(s.edit, MessageType::listingBox)->items().value())
            names << tile.fileName;
        // The tiles keep the chooser's order and the names' letter case.
        QCOMPARE(names, QStringList({ "a.jpg", "b.MOV", "c.PNG" }));
        // Waiting for the apology lets the addition finish before the session is destroyed at the
        // end of the slot.
        QVERIFY(waitForApology(s.edit));
    }

    void theDefaultChooserIsAWindowModalDialogThatDoesNotBlock()
    {
        OfflineEditSession s;
        s.project.openProject(QStringLiteral("p1"));
        ToolboxWindow window(s.edit);
        Toolbox* toolbox = window.toolbox;

        QTest::mouseClick(toolbox->addMediaButton(), Qt::LeftButton);
        // The click has returned with the dialog open: no nested event loop ran it.
        QPointer<QFileDialog> dialog = toolbox->findChild<QFileDialog*>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        QCOMPARE(dialog->nameFilters(), QStringList({ Toolbox::mediaNameFilter() }));
        QVERIFY(toolbox->isPickerPresented());
        // Rejecting clears the picker flag at once, while the dialog itself is deleted later.
        dialog->reject();
        QVERIFY(!toolbox->isPickerPresented());
        QVERIFY(QTest::qWaitFor([&] { return dialog.isNull(); }, 30'000));
        QVERIFY(s.edit.messages().isEmpty());

        QTest::mouseClick(toolbox->addMediaButton(), Qt::LeftButton);
        dialog = toolbox->findChild<QFileDialog*>();
        QVERIFY(dialog);
        dialog->setDirectory(m_dir.path());
        // Quoted names separated by a space select several files at once.
        dialog->selectFile(QStringLiteral("\"a.jpg\" \"c.PNG\""));
        static_cast<QDialog*>(dialog.data())->accept(); // QFileDialog checks the names first
        QVERIFY(!toolbox->isPickerPresented());
        QVERIFY(QTest::qWaitFor([&] { return findMessage(s.edit, MessageType::listingBox); }, 30'000));
        QStringList names;
        for (const ClipVizItem& tile : findMessage(s.edit, MessageType::listingBox)->items().value())
            names << tile.fileName;
        QCOMPARE(names, QStringList({ "a.jpg", "c.PNG" }));
        QVERIFY(waitForApology(s.edit));
    }

    // A named pipe under a movie's name, typed by its bare name (alone or before a listed file),
    // is taken as a full path is: the session fails its tile and says why.
    void aSpecialFileTypedByItsNameReachesTheSession_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("clickOpen"); // else Return in the name field
        QTest::addColumn<QStringList>("tiles");
        QTest::newRow("alone, Open") << "pipe.mp4" << true << QStringList { "pipe.mp4" };
        QTest::newRow("alone, Return") << "pipe.mp4" << false << QStringList { "pipe.mp4" };
        QTest::newRow("before a listed photo, Return")
            << R"("pipe.mp4" "a.jpg")" << false << QStringList { "pipe.mp4", "a.jpg" };
        QTest::newRow("after a listed photo, Open")
            << R"("a.jpg" "pipe.mp4")" << true << QStringList { "a.jpg", "pipe.mp4" };
    }
    void aSpecialFileTypedByItsNameReachesTheSession()
    {
        QFETCH(QString, typed);
        QFETCH(bool, clickOpen);
        QFETCH(QStringList, tiles);
        QTemporaryDir dir;
        const QString pipe = dir.filePath(QStringLiteral("pipe.mp4"));
        // A named pipe carries a movie's extension, so the name filter lets it through.
        QVERIFY(MediaFixtures::makePipe(pipe));
        QVERIFY(MediaFixtures::makePhoto(dir.filePath(QStringLiteral("a.jpg")), QSize(64, 48)));
        OfflineEditSession s;
        s.project.openProject(QStringLiteral("p1"));
        ToolboxWindow window(s.edit);
        Toolbox* toolbox = window.toolbox;

        QTest::mouseClick(toolbox->addMediaButton(), Qt::LeftButton);
        auto* dialog = toolbox->findChild<QFileDialog*>();
        QVERIFY(dialog);
        dialog->setDirectory(dir.path());
        // The child widgets are looked up by their object names in the dialog.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QVERIFY(name && buttons);
        QPushButton* open = buttons->button(QDialogButtonBox::Open);
        // The list is read in the background: the photo is listed once it has been.
        auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        QVERIFY(list);
        // Typing starts only once the listing has rows.
        QTRY_VERIFY_WITH_TIMEOUT(list->model()->rowCount(list->rootIndex()) > 0, 30'000);
        name->setFocus();
        QTest::keyClicks(name, typed);
        if (clickOpen)
            QTest::mouseClick(open, Qt::LeftButton);
        else
            QTest::keyClick(name, Qt::Key_Return);
        // The picker closes after the dialog is accepted, so this is polled.
        QTRY_VERIFY_WITH_TIMEOUT(!toolbox->isPickerPresented(), 30'000);

        QVERIFY(QTest::qWaitFor([&] { return findMessage(s.edit, MessageType::listingBox); }, 30'000));
        QStringList names;
        for (const ClipVizItem& tile : findMessage(s.edit, MessageType::listingBox)->items().value()) {
            names << tile.fileName;
            // Only the pipe's tile must have failed; the photo's tile is not checked here.
            if (tile.fileName == QStringLiteral("pipe.mp4"))
                QCOMPARE(tile.status, ClipVizStatus::failed);
        }
        QCOMPARE(names, tiles);
        // The log line names the pipe by its full path, even though it was typed by its bare name.
        QVERIFY(LogLines::read(s.logger).contains(
            QStringLiteral("ERROR EDIT add media: not a regular file: named pipe, left out: ") + pipe));
        QVERIFY(waitForApology(s.edit));
    }

    void theChooserOffersPhotosAndMoviesInAnyLetterCase_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("offered");
        // The names cover one letter case after another, such as "c.Jpeg" and "g.M4v", plus camera
        // extensions like MTS, m2ts, TS and MXF.
        for (const char* name : { "a.jpg", "b.JPG", "c.Jpeg", "d.png", "e.MP4", "f.mov", "g.M4v", "h.avi",
                 "i.mkv", "j.WebM", "k.MOV", "00001.MTS", "00002.m2ts", "dashcam.TS", "dashcam.ts",
                 "phone.3gp", "PHONE.3GP", "l.MPG", "m.wmv", "n.FLV", "C0001.MXF", "o.ogv" })
            QTest::newRow(name) << name << true;
        // These cover a bare "jpg" with no dot, "a.jpg.txt" with a media extension that is not
        // last, audio, a gif and "a.jpe".
        for (const char* name :
            { "notes.txt", "voice.m4a", "anim.gif", "jpg", "a.jpg.txt", "song.mp3", "a.jpe" })
            QTest::newRow(name) << name << false;
    }
    void theChooserOffersPhotosAndMoviesInAnyLetterCase()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, offered);
        // matched becomes true once any pattern matches the name.
        bool matched = false;
        // Matched case-sensitively, as some platform dialogs do.
        for (const QString& pattern : patterns(Toolbox::mediaNameFilter()))
            matched = matched
                || QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern))
                       .match(fileName)
                       .hasMatch();
        // The regular expression is case-sensitive by default, so an upper-case name is offered
        // only if some pattern matches that exact case.
        QCOMPARE(matched, offered);
    }

    // The dialog itself lists camera files beside photos and the usual movies, and only those.
    void theDialogListsCameraFiles()
    {
        QTemporaryDir dir;
        // Each file holds only "x", so which files are listed depends on their names alone.
        for (const char* name :
            { "00001.MTS", "phone.3gp", "dashcam.ts", "clip.mp4", "a.JPG", "notes.txt", "voice.m4a" })
            QVERIFY(MediaFixtures::writeFile(dir.filePath(name), "x"));
        OfflineEditSession s;
        ToolboxWindow window(s.edit);
        QTest::mouseClick(window.toolbox->addMediaButton(), Qt::LeftButton);
        auto* dialog = window.toolbox->findChild<QFileDialog*>();
        QVERIFY(dialog);
        dialog->setDirectory(dir.path());
        auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        QVERIFY(list);
        // The list is read in the background.
        QTRY_COMPARE_WITH_TIMEOUT(listedNames(*list),
            QStringList({ "00001.MTS", "a.JPG", "clip.mp4", "dashcam.ts", "phone.3gp" }), 30'000);
        dialog->reject();
    }

    void everythingFitsTheBoxWithTheButtonsAtTheTrailingEdge_data()
    {
        QTest::addColumn<int>("width");
        // 632 is the widest width the chat input takes.
        QTest::newRow("the chat input's widest") << 632;
        QTest::newRow("a wider column") << 900;
        // 432 is the narrowest width the toolbox is tested at.
        QTest::newRow("the narrowest") << 432;
    }
    void everythingFitsTheBoxWithTheButtonsAtTheTrailingEdge()
    {
        QFETCH(int, width);
        OfflineEditSession s;
        Toolbox toolbox(s.edit);
        // A fixed size keeps the layout from growing beyond the 120-pixel box.
        toolbox.setFixedSize(width, 120);
        toolbox.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toolbox));
        const QRect box = toolbox.rect();
        for (QWidget* part :
            { static_cast<QWidget*>(toolbox.chatInput()), static_cast<QWidget*>(toolbox.addMediaButton()),
                static_cast<QWidget*>(toolbox.submitButton()) })
            QVERIFY2(box.contains(part->geometry()), part->metaObject()->className());
        // The add button ends before the submit button begins, so the two never overlap.
        QVERIFY(toolbox.addMediaButton()->geometry().right() < toolbox.submitButton()->geometry().left());
        // The submit button reaches to within 20 pixels of the trailing edge.
        QVERIFY(toolbox.submitButton()->geometry().right() >= width - 20);
        // The chat input ends above the submit button's top edge.
        QVERIFY(toolbox.chatInput()->geometry().bottom() < toolbox.submitButton()->geometry().top());
        QCOMPARE(toolbox.submitButton()->height(), 24);
        // The width is part of the shot's name, so each row saves its own picture.
        Shots::save(toolbox.grab(), QStringLiteral("toolbox-%1").arg(width));
    }
};

// QTEST_MAIN creates the QApplication and runs the private slots in order.
QTEST_MAIN(TestToolbox)
#include "TestToolbox.moc"
