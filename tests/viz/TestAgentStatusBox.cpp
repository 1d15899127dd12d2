// The assistant status strip: "正在生成" with one to three dots while generating, blank but
// 550 × 20 otherwise; a counter outside 0 to 2 is held at the nearer end instead of giving no
// dots or a negative number of them.
#include "draw/Theme.h"
#include "support/AnimationSteps.h"
#include "viz/AgentStatusBox.h"

#include <QTest>

class TestAgentStatusBox : public QObject {
    Q_OBJECT
private slots:
    void text_data()
    {
        QTest::addColumn<AgentStatus>("status");
        QTest::addColumn<qint64>("dotCount");
        QTest::addColumn<QString>("text");
        // A counter of 0 draws one dot: the dots number the counter plus one.
        QTest::newRow("generating 0") << AgentStatus::generating << qint64(0) << QStringLiteral("正在生成.");
        QTest::newRow("generating 1") << AgentStatus::generating << qint64(1) << QStringLiteral("正在生成..");
        QTest::newRow("generating 2")
            << AgentStatus::generating << qint64(2) << QStringLiteral("正在生成...");
        QTest::newRow("above the range")
            << AgentStatus::generating << qint64(3) << QStringLiteral("正在生成...");
        QTest::newRow("far above") << AgentStatus::generating << qint64(1000)
                                   << QStringLiteral("正在生成...");
        QTest::newRow("below the range")
            << AgentStatus::generating << qint64(-1) << QStringLiteral("正在生成.");
        QTest::newRow("far below") << AgentStatus::generating << qint64(-2) << QStringLiteral("正在生成.");
        QTest::newRow("listening") << AgentStatus::listening << qint64(1) << QString();
        QTest::newRow("printing") << AgentStatus::printing << qint64(2) << QString();
    }
    void text()
    {
        QFETCH(AgentStatus, status);
        QFETCH(qint64, dotCount);
        QFETCH(QString, text);
        AgentStatusBox box(status, dotCount);
        QCOMPARE(box.text(), text);
        // The size stays 550 × 20 for every status and counter, even when the strip is blank.
        QCOMPARE(box.size(), QSize(550, 20));
        // Drawing never fails, whatever the counter.
        QVERIFY(!box.grab().isNull());
    }

    void blankStripDrawsNothing()
    {
        AgentStatusBox box(AgentStatus::listening, 1);
        // With a translucent background, rendering into a transparent image keeps only pixels the
        // box paints itself, so zero alpha everywhere means nothing was drawn.
        box.setAttribute(Qt::WA_TranslucentBackground);
        QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        box.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y)
                QCOMPARE(image.pixelColor(x, y).alpha(), 0);
        }
    }

    void newCountChangesTheDotsOnly()
    {
        AgentStatusBox box(AgentStatus::generating, 0);
        const QImage before = box.grab().toImage();
        box.setState(AgentStatus::generating, 2);
        // Runs the fade to its end so the new dots are fully drawn before the grab.
        AnimationSteps::stepTo(box.fade(), 1.0);
        const QImage after = box.grab().toImage();
        // The label's advance minus one; the first copy covers columns before this point, the
        // second starts one column after it, and the column in between is left out of both.
        const int labelEnd = QFontMetrics(Theme::font(14)).horizontalAdvance(QStringLiteral("正在生成")) - 1;
        QCOMPARE(before.copy(0, 0, labelEnd, 20), after.copy(0, 0, labelEnd, 20));
        QVERIFY(before.copy(labelEnd + 1, 0, 40, 20) != after.copy(labelEnd + 1, 0, 40, 20));
    }
};

// Widgets need a full application object, so this uses QTEST_MAIN instead of the GUI-less macro.
QTEST_MAIN(TestAgentStatusBox)
#include "TestAgentStatusBox.moc"
