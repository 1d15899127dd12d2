/*
 * Checks the colour parser and the app palette. Color::hex gets text in many shapes and must give
 * fixed ARGB values. The rows show how it works: punctuation, blanks and symbols are trimmed from
 * both ends, and the count of the characters left picks the layout (three, six or eight). The
 * value comes from the leading hex digits, and any other count gives opaque black. The palette and
 * its two gradients are compared with fixed values, so changing a palette colour means changing
 * this test too.
 */
#include "library/AppColors.h"
#include "library/Color.h"

#include <QTest>

class TestColor : public QObject {
    Q_OBJECT
private slots:
    void hex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("argb");
        QTest::newRow("six digits") << QStringLiteral("1c1c1c") << QList<int> { 255, 28, 28, 28 };
        QTest::newRow("number sign") << QStringLiteral("#1c1c1c") << QList<int> { 255, 28, 28, 28 };
        QTest::newRow("trailing blank") << QStringLiteral("1c1c1c ") << QList<int> { 255, 28, 28, 28 };
        // The leading blanks, the number sign, the brackets, the trailing semicolon and the line
        // feed are all trimmed, which leaves the six digits.
        QTest::newRow("punctuation both ends")
            << QStringLiteral("  #(1c1c1c);\n") << QList<int> { 255, 28, 28, 28 };
        // Three digits are each doubled: F80 becomes FF8800, which gives 255, 136 and 0.
        QTest::newRow("FFF") << QStringLiteral("FFF") << QList<int> { 255, 255, 255, 255 };
        QTest::newRow("F80") << QStringLiteral("F80") << QList<int> { 255, 255, 136, 0 };
        QTest::newRow("opacity first") << QStringLiteral("80FF0000") << QList<int> { 128, 255, 0, 0 };
        QTest::newRow("lower case") << QStringLiteral("007aff") << QList<int> { 255, 0, 122, 255 };
        QTest::newRow("upper case") << QStringLiteral("007AFF") << QList<int> { 255, 0, 122, 255 };
        // Five or seven characters fit no layout and give opaque black, not an error.
        QTest::newRow("five digits") << QStringLiteral("12345") << QList<int> { 255, 0, 0, 0 };
        QTest::newRow("seven digits") << QStringLiteral("1234567") << QList<int> { 255, 0, 0, 0 };
        QTest::newRow("empty") << QString() << QList<int> { 255, 0, 0, 0 };
        QTest::newRow("only punctuation") << QStringLiteral("#!") << QList<int> { 255, 0, 0, 0 };
        // The count is still six, but only the leading abc are digits, so 0x000ABC gives green 10
        // and blue 188.
        QTest::newRow("digits stop early") << QStringLiteral("abcxyz") << QList<int> { 255, 0, 10, 188 };
        QTest::newRow("no digits, six") << QStringLiteral("zzzzzz") << QList<int> { 255, 0, 0, 0 };
        // With eight characters the first byte is alpha, so eight characters with no digits give
        // fully transparent black, while six give opaque black.
        QTest::newRow("no digits, eight") << QStringLiteral("zzzzzzzz") << QList<int> { 0, 0, 0, 0 };
        // The digit scan accepts the 0x prefix. There are eight characters, so alpha is 0 and the
        // colour is FF8800.
        QTest::newRow("0x and six digits") << QStringLiteral("0xFF8800") << QList<int> { 0, 255, 136, 0 };
        // The blank inside is not trimmed, so the text has seven characters.
        QTest::newRow("blank inside stays") << QStringLiteral("ab cdef") << QList<int> { 255, 0, 0, 0 };
        // Letters of any script count as characters and stop the scan.
        QTest::newRow("Chinese letters") << QStringLiteral("#12红34") << QList<int> { 255, 0, 0, 0 };
        // Six characters, but only fff leads as digits: 0x000FFF gives green 15 and blue 255.
        QTest::newRow("six with a CJK letter") << QStringLiteral("fff红ab") << QList<int> { 255, 0, 15, 255 };
        // A combining mark joins the letter before it: six characters, not seven.
        QTest::newRow("combining mark") << QStringLiteral("12345e\u0301") << QList<int> { 255, 18, 52, 94 };
        // A letter outside the basic plane is one character; an emoji at the end is trimmed.
        QTest::newRow("astral letter") << QStringLiteral("ab\U00020000") << QList<int> { 255, 0, 170, 187 };
        // Once the emoji is trimmed, abc is doubled to AABBCC, which gives 170, 187 and 204. In
        // the astral row above, only ab are digits, so 0AB doubles to 00AABB.
        QTest::newRow("emoji trimmed")
            << QStringLiteral("abc\U0001F600") << QList<int> { 255, 170, 187, 204 };
    }

    void hex()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, argb);
        const QColor color = Color::hex(text);
        QCOMPARE((QList<int> { color.alpha(), color.red(), color.green(), color.blue() }), argb);
        QCOMPARE(color.toRgb(), color); // plain sRGB, not an extended or converted colour
    }

    void paletteHasItsColours()
    {
        QCOMPARE(AppColors::background(), QColor(0x1c, 0x1c, 0x1c));
        QCOMPARE(AppColors::surface(), QColor(0x2c, 0x2c, 0x2c));
        QCOMPARE(AppColors::primary(), QColor(0x00, 0x7A, 0xFF));
        QCOMPARE(AppColors::primaryDark(), QColor(0x00, 0x51, 0xA8));
        QCOMPARE(AppColors::secondary(), QColor(0x58, 0x56, 0xD6));
        QCOMPARE(AppColors::accent(), QColor(0xFF, 0x2D, 0x55));
        QCOMPARE(AppColors::text(), QColor(0xFF, 0xFF, 0xFF));
        QCOMPARE(AppColors::textSecondary(), QColor(0x8E, 0x8E, 0x93));
        QCOMPARE(AppColors::divider(), QColor(0x3A, 0x3A, 0x3C));
        QCOMPARE(AppColors::error(), QColor(0xFF, 0x3B, 0x30));
        QCOMPARE(AppColors::success(), QColor(0x34, 0xC7, 0x59));
        // The disabled-button colour must equal the divider colour, whatever value that has.
        QCOMPARE(AppColors::buttonDisabled(), AppColors::divider());
    }

    void gradientsRunCornerToCorner()
    {
        // Pairs each gradient with the two end colours it is expected to have.
        struct Case {
            const QLinearGradient& gradient;
            QColor from, to;
        };
        for (const Case& c :
            { Case { AppColors::primaryGradient(), QColor(0x00, 0x7A, 0xFF), QColor(0x58, 0x56, 0xD6) },
                Case { AppColors::buttonDisabledGradient(), QColor(0x3A, 0x3A, 0x3C),
                    QColor(0x2A, 0x2A, 0x2C) } }) {
            // ObjectBoundingMode with start (0, 0) and final stop (1, 1) makes each gradient run
            // from the top-left to the bottom-right corner of any shape it fills, at any size.
            QCOMPARE(c.gradient.coordinateMode(), QGradient::ObjectBoundingMode);
            QCOMPARE(c.gradient.start(), QPointF(0, 0));
            QCOMPARE(c.gradient.finalStop(), QPointF(1, 1));
            // Exactly two stops are expected, at 0 and at 1, so any extra stop fails the
            // comparison.
            const QGradientStops stops { { 0.0, c.from }, { 1.0, c.to } };
            QCOMPARE(c.gradient.stops(), stops);
        }
    }
};

// The colour tests need no window, so they run under the GUI-less main.
QTEST_GUILESS_MAIN(TestColor)
#include "TestColor.moc"
