// The chat input: bound both ways to the editing session's text without losing the cursor, plain
// text only, Return a line break and Tab a tab, and its fixed height within 400 to 600 of width.
#include "support/KeyInput.h"
#include "support/OfflineEditSession.h"
#include "view/edit/ChatInputView.h"
#include "view/edit/Shots.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

class TestChatInputView : public QObject {
    Q_OBJECT

private slots:
    void everyEditWritesTheSessionAndTheCursorStaysWhereTheUserTypes()
    {
        OfflineEditSession s;
        ChatInputView view(s.edit);
        view.show();
        QPlainTextEdit* editor = view.editor();
        editor->setFocus();
        QStringList seen;
        // Records the session's text at each change, so one entry per keystroke proves the view
        // writes through on every edit.
        connect(&s.edit, &EditViewModel::inputTextChanged, &view, [&] { seen << s.edit.inputText(); });

        QTest::keyClicks(editor, QStringLiteral("ac"));
        QCOMPARE(seen, QStringList({ "a", "ac" }));
        // Typing in the middle: the session's echo of the text must not move the cursor.
        QTest::keyClick(editor, Qt::Key_Left);
        QTest::keyClicks(editor, QStringLiteral("b"));
        QCOMPARE(s.edit.inputText(), QStringLiteral("abc"));
        // The cursor stays after the inserted b, at 2, rather than jumping to the end when the
        // text comes back from the session.
        QCOMPARE(editor->textCursor().position(), 2);

        // Return breaks the line and sends nothing.
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClick(editor, Qt::Key_Return);
        // Markup and CJK characters reach the session as literal text.
        KeyInput::typeText(editor, QStringLiteral("<b>粗剪</b>"));
        QCOMPARE(s.edit.inputText(), QStringLiteral("abc\n<b>粗剪</b>"));
        QVERIFY(s.edit.messages().isEmpty());
    }

    // Tab types a tab, as in any text editor, even with another control to move on to.
    void tabTypesATab()
    {
        OfflineEditSession s;
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* view = new ChatInputView(s.edit);
        layout->addWidget(view);
        // A second focusable control, so a Tab that moved focus would have somewhere to go.
        layout->addWidget(new QPushButton(QStringLiteral("next")));
        window.show();
        window.activateWindow();
        // Keys only reach the editor once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        view->editor()->setFocus();
        // Polls for focus for up to 30 seconds before failing.
        QTRY_VERIFY_WITH_TIMEOUT(view->editor()->hasFocus(), 30'000);
        QTest::keyClicks(view->editor(), QStringLiteral("a"));
        QTest::keyClick(view->editor(), Qt::Key_Tab);
        QTest::keyClicks(view->editor(), QStringLiteral("b"));
        QCOMPARE(s.edit.inputText(), QStringLiteral("a\tb"));
        // Focus never left the editor for the button.
        QVERIFY(view->editor()->hasFocus());
    }

    void aChangeOfTheSessionsTextShowsWithTheCursorKeptWithinIt_data()
    {
        QTest::addColumn<int>("cursorAt");
        QTest::addColumn<QString>("sessionText");
        QTest::addColumn<int>("cursorAfter");
        QTest::newRow("longer: cursor stays") << 3 << "hello, world" << 3;
        // The cursor was at 5 after typing hello; the new text is 2 long, so it is clamped to 2.
        QTest::newRow("shorter than the cursor: at its end") << 5 << "hi" << 2;
        // An emptied text leaves the cursor at 0.
        QTest::newRow("emptied after a submission") << 5 << "" << 0;
    }
    void aChangeOfTheSessionsTextShowsWithTheCursorKeptWithinIt()
    {
        QFETCH(int, cursorAt);
        QFETCH(QString, sessionText);
        QFETCH(int, cursorAfter);
        OfflineEditSession s;
        ChatInputView view(s.edit);
        view.show();
        QTest::keyClicks(view.editor(), QStringLiteral("hello"));
        QTextCursor cursor = view.editor()->textCursor();
        // Placed before the session's change; the view must keep it, or clamp it to the new
        // length.
        cursor.setPosition(cursorAt);
        view.editor()->setTextCursor(cursor);

        // Set from the session side, not by typing, as a cleared input after a submission would
        // be.
        s.edit.setInputText(sessionText);
        QCOMPARE(view.editor()->toPlainText(), sessionText);
        QCOMPARE(view.editor()->textCursor().position(), cursorAfter);
        // The view's echo of the new text does not alter what the session set.
        QCOMPARE(s.edit.inputText(), sessionText);
    }

    void keepsItsHeightAndStaysBetween400And600Wide_data()
    {
        QTest::addColumn<int>("columnWidth");
        QTest::addColumn<int>("width");
        QTest::newRow("wide column: 600, centred") << 900 << 600;
        QTest::newRow("in between: fills it") << 500 << 500;
        // A 300-wide column still gets a 400-wide view, wider than the column.
        QTest::newRow("narrow column: never below 400") << 300 << 400;
    }
    void keepsItsHeightAndStaysBetween400And600Wide()
    {
        QFETCH(int, columnWidth);
        QFETCH(int, width);
        OfflineEditSession s;
        QWidget column;
        auto* layout = new QHBoxLayout(&column);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new ChatInputView(s.edit);
        // AlignHCenter lets the view keep its own width instead of being stretched to the
        // column's.
        layout->addWidget(view, 0, Qt::AlignHCenter);
        column.resize(columnWidth, 200);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        QCOMPARE(view->width(), width);
        // Fixed at 71: the editor's 55 plus 8 above and 8 below.
        QCOMPARE(view->height(), 71);
        // Centring is only checked when the column has room to spare, as in the 900 row.
        if (columnWidth > width)
            QCOMPARE(view->geometry().center().x(), column.rect().center().x());
        // The editor is inset 8 on every side: at 500 wide it is 484 by 55.
        QCOMPARE(view->editor()->geometry(), QRect(8, 8, width - 16, 55));
        // Saved as chat-input-900.png and so on, per column width.
        Shots::save(column.grab(), QStringLiteral("chat-input-%1").arg(columnWidth));
    }
};

QTEST_MAIN(TestChatInputView)
#include "TestChatInputView.moc"
