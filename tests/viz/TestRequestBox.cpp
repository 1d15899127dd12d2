// The request box: 540 points wide, 52 high for one short line and 66 for more, with its
// diagnostic line on every build; findable by the request id; the text never parsed as markup.
#include "support/StdoutCapture.h"
#include "viz/RequestBox.h"

#include <QTest>

class TestRequestBox : public QObject {
    Q_OBJECT
private slots:
    void heightAndDiagnosticLine_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("height");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("empty") << QString() << 52
                               << QByteArray("Content length: 0, isMultiLine: false, Total: 52.0\n");
        QTest::newRow("30 characters") << QString(30, QLatin1Char('a')) << 52
                                       << QByteArray("Content length: 30, isMultiLine: false, Total: 52.0\n");
        QTest::newRow("31 characters") << QString(31, QLatin1Char('a')) << 66
                                       << QByteArray("Content length: 31, isMultiLine: true, Total: 66.0\n");
        QTest::newRow("line feed in a short text") << QStringLiteral(
            "a\nb") << 66 << QByteArray("Content length: 3, isMultiLine: true, Total: 66.0\n");
        QTest::newRow("30 Chinese characters are 30, not 90 bytes") << QString(
            30, QChar(0x4E2D)) << 52 << QByteArray("Content length: 30, isMultiLine: false, Total: 52.0\n");
        // A family emoji is one character of 11 code units.
        const QString family = QStringLiteral("👨‍👩‍👧‍👦");
        QTest::newRow("emoji count as one each") << family.repeated(
            30) << 52 << QByteArray("Content length: 30, isMultiLine: false, Total: 52.0\n");
    }
    void heightAndDiagnosticLine()
    {
        QFETCH(QString, content);
        QFETCH(int, height);
        QFETCH(QByteArray, line);
        StdoutCapture capture;
        RequestBox box(QStringLiteral("REQ-1"), content);
        const QByteArray printed = capture.finish();
        QCOMPARE(box.size(), QSize(540, height));
        QCOMPARE(box.sizeHint(), QSize(540, height));
        QCOMPARE(printed, line);
    }

    // 524 points of 14-point CJK hold 37 characters a line; shrunk to 95 %, 39. Nothing smaller:
    // 79 and 80 characters would fit at 13 points but are cut after the second line.
    void shrinksToNinetyFivePercentAtMost_data()
    {
        QTest::addColumn<int>("characters");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<bool>("complete");
        QTest::newRow("74 fit at full size") << 74 << 1.0 << true;
        QTest::newRow("75 shrink") << 75 << 0.95 << true;
        QTest::newRow("78 shrink") << 78 << 0.95 << true;
        QTest::newRow("79 are cut") << 79 << 1.0 << false;
        QTest::newRow("80 are cut") << 80 << 1.0 << false;
    }
    void shrinksToNinetyFivePercentAtMost()
    {
        QFETCH(int, characters);
        const RequestBox::TextFit fit = RequestBox::fitText(QString(characters, QChar(0x4E2D)));
        QTEST(fit.scale, "scale");
        QTEST(fit.complete, "complete");
    }

    void everyBuildWritesTheLineAgain()
    {
        StdoutCapture capture;
        RequestBox first(QStringLiteral("A"), QStringLiteral("剪短一点"));
        RequestBox second(QStringLiteral("A"), QStringLiteral("剪短一点"));
        QCOMPARE(
            capture.finish(), QByteArray("Content length: 4, isMultiLine: false, Total: 52.0\n").repeated(2));
    }

    void findableByItsIdAndDrawnPlain()
    {
        QWidget parent;
        const QString markup = QStringLiteral("<b>bold</b> &amp; **stars**");
        auto* box = new RequestBox(QStringLiteral("8F1C-REQ"), markup, &parent);
        QCOMPARE(parent.findChild<RequestBox*>(QStringLiteral("8F1C-REQ")), box);
        QCOMPARE(box->content(), markup);
        // Drawn: something darker than the plate where the text starts (the grey plate alone is light).
        const QImage image = box->grab().toImage();
        bool ink = false;
        for (int x = 8; x < 60 && !ink; ++x) {
            for (int y = 26; y < 44 && !ink; ++y)
                ink = image.pixelColor(x, y).lightness() < 120;
        }
        QVERIFY(ink);
    }
};

QTEST_MAIN(TestRequestBox)
#include "TestRequestBox.moc"
