// What the app prints: a value in a line (a file name, a server text) never starts a line of its
// own nor moves the cursor, on standard output and standard error, for the app's own lines and
// for Qt's messages.
#include "library/Console.h"
#include "support/StdoutCapture.h"

#include <QTest>

class TestConsole : public QObject {
    Q_OBJECT
private slots:
    void linesAreEscaped_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QByteArray>("printed");
        QTest::newRow("plain") << QStringLiteral("/素材/a.jpg loading")
                               << QByteArray("/素材/a.jpg loading\n");
        QTest::newRow("line feed") << QStringLiteral(
            "/m/a\n2025-01-01 00:00:00 [INFO] FORGED LOG LINE.jpg loading")
                                   << QByteArray(
                                          "/m/a\\n2025-01-01 00:00:00 [INFO] FORGED LOG LINE.jpg loading\n");
        QTest::newRow("carriage return, tab") << QStringLiteral("a\rb\tc") << QByteArray("a\\rb\\tc\n");
        QTest::newRow("terminal escape") << QStringLiteral("a\x1b[2Kb") << QByteArray("a\\u001b[2Kb\n");
        QTest::newRow("unicode line ends")
            << QStringLiteral("a\u0085b\u2028c") << QByteArray("a\\u0085b\\u2028c\n");
    }
    void linesAreEscaped()
    {
        QFETCH(QString, line);
        QFETCH(QByteArray, printed);
        for (FILE* stream : { stdout, stderr }) {
            StdoutCapture capture(stream);
            Console::printLine(line, stream == stdout ? Console::Stream::out : Console::Stream::err);
            QCOMPARE(capture.finish(), printed);
        }
    }

    void piecesAndEntries()
    {
        StdoutCapture errors(stderr);
        Console::printPiece(QStringLiteral("[mov @ 0x1] "), Console::Stream::err);
        Console::printLine(QStringLiteral("a\nb"), Console::Stream::err);
        QCOMPARE(errors.finish(), QByteArray("[mov @ 0x1] a\\nb\n"));
        // A log entry was escaped by the logger: its blocks keep their lines.
        StdoutCapture out;
        Console::printEntry("[INFO] [1:00:00] [CLIENT-NETWORK] \n=== Request ===\n");
        QCOMPARE(out.finish(), QByteArray("[INFO] [1:00:00] [CLIENT-NETWORK] \n=== Request ===\n"));
    }

    void qtMessagesGoThroughTheConsole()
    {
        const QtMessageHandler testHandler = qInstallMessageHandler(nullptr);
        qSetMessagePattern(QStringLiteral("%{type}: %{message}"));
        StdoutCapture capture(stderr);
        Console::takeQtMessages();
        qWarning("project creation failed: %s", "bad\nname\x1b[1A");
        qInfo().noquote() << QStringLiteral("2\n3");
        const QByteArray printed = capture.finish();
        qInstallMessageHandler(testHandler);
        qSetMessagePattern(QString());
        QCOMPARE(
            printed, QByteArray("warning: project creation failed: bad\\nname\\u001b[1A\ninfo: 2\\n3\n"));
    }
};

QTEST_GUILESS_MAIN(TestConsole)
#include "TestConsole.moc"
