// The assistant text box: each typed line becomes a bullet, sub-bullet, numbered or plain row by
// its exact beginning; the box shows what its manager has typed (not the entry's text) and grows
// as more is typed.
#include "viewmodel/conversation/AgentManager.h"
#include "viz/AgentMsgInfoBox.h"

#include <QTest>

using Row = AgentMsgInfoBox::Row;
using Kind = AgentMsgInfoBox::Row::Kind;
Q_DECLARE_METATYPE(QList<AgentMsgInfoBox::Row>)

namespace {
Row plain(const QString& text)
{
    return { Kind::plain, {}, text, 0 };
}
Row bullet(const QString& text)
{
    return { Kind::bullet, QStringLiteral("•"), text, 12 };
}
Row subBullet(const QString& text)
{
    return { Kind::subBullet, QStringLiteral("◦"), text, 24 };
}
Row numbered(const QString& glyph, const QString& text)
{
    return { Kind::numbered, glyph, text, 12 };
}
// Whether any pixel is dark, as text is on the light default palette.
bool hasInk(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).lightness() < 120)
                return true;
        }
    }
    return false;
}
} // namespace

class TestAgentMsgInfoBox : public QObject {
    Q_OBJECT
private slots:
    void rows_data()
    {
        QTest::addColumn<QString>("printed");
        QTest::addColumn<QList<Row>>("rows");
        QTest::newRow("nothing typed") << QString() << QList<Row> { plain({}) };
        QTest::newRow("bullet, sub-bullet, numbered")
            << QStringLiteral("处理进度：\n- 已完成视频解码\n  - 子项\n4. 缩略图生成")
            << QList<Row> { plain(QStringLiteral("处理进度：")), bullet(QStringLiteral("已完成视频解码")),
                   subBullet(QStringLiteral("子项")),
                   numbered(QStringLiteral("4."), QStringLiteral("缩略图生成")) };
        QTest::newRow("trailing and double line feeds give empty rows")
            << QStringLiteral("a\n\nb\n") << QList<Row> { plain("a"), plain({}), plain("b"), plain({}) };
        QTest::newRow("CR LF is two separators")
            << QStringLiteral("a\r\nb") << QList<Row> { plain("a"), plain({}), plain("b") };
        QTest::newRow("other newline characters") << QStringLiteral(
            "a\u2028b\u0085c\u000Bd") << QList<Row> { plain("a"), plain("b"), plain("c"), plain("d") };
        QTest::newRow("exactly a bullet prefix") << QStringLiteral("- ") << QList<Row> { bullet({}) };
        QTest::newRow("lone hyphen, hyphen and letter")
            << QStringLiteral("-\n-x") << QList<Row> { plain("-"), plain("-x") };
        QTest::newRow("lists nested in lists")
            << QStringLiteral("- 1. a\n  - 1. b") << QList<Row> { bullet("1. a"), subBullet("1. b") };
        QTest::newRow("hyphen and two spaces") << QStringLiteral("-  a") << QList<Row> { bullet(" a") };
        QTest::newRow("numbers outside 1 to 4, or without the space")
            << QStringLiteral("5. a\n0. b\n10. c\n1.d")
            << QList<Row> { plain("5. a"), plain("0. b"), plain("10. c"), plain("1.d") };
        QTest::newRow("other indents stay plain, blanks kept") << QStringLiteral(
            " - a\n   - b\n\t- c") << QList<Row> { plain(" - a"), plain("   - b"), plain("\t- c") };
        QTest::newRow("markup shown as typed") << QStringLiteral("**bold** _it_ `code` [link](x)")
                                               << QList<Row> { plain("**bold** _it_ `code` [link](x)") };
    }
    void rows()
    {
        QFETCH(QString, printed);
        QFETCH(QList<Row>, rows);
        QCOMPARE(AgentMsgInfoBox::rows(printed), rows);
    }

    void showsTheTypedTextAndGrowsWithIt()
    {
        auto manager = std::make_shared<AgentManager>();
        AgentMsgInfoBox box(QStringLiteral("the entry's own text, never drawn"), manager);
        box.resize(560, box.heightForWidth(560));
        // Nothing typed: one empty row inside the 12-point padding.
        const int empty = box.heightForWidth(560);
        QVERIFY(empty >= 24 && empty < 24 + 30);
        QVERIFY(!hasInk(box.grab().toImage()));

        manager->setPrintedContent(QStringLiteral("第一行\n- 第二行"));
        const int twoLines = box.heightForWidth(560);
        QVERIFY(twoLines > empty + 8);
        box.resize(560, twoLines);
        QVERIFY(hasInk(box.grab().toImage()));

        // A long item wraps (all of it to the right of its glyph), making the box taller still.
        manager->setPrintedContent(QStringLiteral("第一行\n- ") + QString(200, QChar(0x5B57)));
        QVERIFY(box.heightForWidth(560) > twoLines + 20);
        // A narrower box wraps more.
        QVERIFY(box.heightForWidth(300) > box.heightForWidth(560));
    }
};

QTEST_MAIN(TestAgentMsgInfoBox)
#include "TestAgentMsgInfoBox.moc"
