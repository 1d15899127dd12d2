// Names as the views show them: control characters, line separators and bidirectional controls
// become visible escapes, as the console and the logs write them, so none can reorder a name
// (and spoof its extension) or break it; every other character stays.
#include "library/DisplayText.h"
#include "support/EscapedCharacters.h"

#include <QTest>

class TestDisplayText : public QObject {
    Q_OBJECT
private slots:
    void escapesAsTheLogs_data() { EscapedCharacters::addRows(); }
    void escapesAsTheLogs()
    {
        QFETCH(QString, text);
        QTEST(DisplayText::shown(text), "written");
    }

    void names_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("right-to-left override")
            << QStringLiteral("evil\u202Egpj.mp4") << QStringLiteral("evil\\u202egpj.mp4");
        // Only the logs need a backslash told apart from an escape: a view shows it as it is.
        QTest::newRow("backslash") << QStringLiteral("a\\nb.mp4") << QStringLiteral("a\\nb.mp4");
        QTest::newRow("right-to-left letters")
            << QStringLiteral("שלום مرحبا 视频.mov") << QStringLiteral("שלום مرحبا 视频.mov");
        QTest::newRow("empty") << QString() << QString();
    }
    void names()
    {
        QFETCH(QString, text);
        QTEST(DisplayText::shown(text), "shown");
    }

    // A description of several lines keeps its line feeds; each line is shown as a name is.
    void linesKeepTheirBreaks()
    {
        QCOMPARE(DisplayText::shownLines(QStringLiteral("a\u202E.mp4\n\x1b[2Jb\u2028c\n")),
            QStringLiteral("a\\u202e.mp4\n\\u001b[2Jb\\u2028c\n"));
    }
};

QTEST_GUILESS_MAIN(TestDisplayText)
#include "TestDisplayText.moc"
