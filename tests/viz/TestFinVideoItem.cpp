// The finished-video card: the picture side's width by aspect ratio, the length/size/date
// formatters, the facts read from a real movie and its still scaled once, the failure lines of a missing
// file, a movie whose length is not known (printed, "00:00" kept), and the click area (the box, not the
// caption).
#include "service/edit/StillCache.h"
#include "support/MediaFixtures.h"
#include "support/StdoutCapture.h"
#include "viz/FinVideoItem.h"
#include "viz/LeftVideoFace.h"
#include "viz/RightBar.h"

#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>

class TestFinVideoItem : public QObject {
    Q_OBJECT
private:
    // The stills every view of the test draws from.
    StillCache m_stills;
    QTemporaryDir m_dir;

private slots:
    void pictureSideWidth_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("left");
        QTest::newRow("0.8, the app's") << 0.8 << 100;
        QTest::newRow("0.999") << 0.999 << 100;
        QTest::newRow("0") << 0.0 << 160;
        QTest::newRow("-1") << -1.0 << 160;
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 160;
        QTest::newRow("1") << 1.0 << 220;
        QTest::newRow("1.5") << 1.5 << 220;
        QTest::newRow("4") << 4.0 << 220;
    }
    void pictureSideWidth()
    {
        QFETCH(double, ratio);
        QFETCH(int, left);
        FinVideoItem card(m_dir.filePath("none.mov"), ratio, m_stills);
        card.layout()->activate();
        QCOMPARE(card.leftVideoFace()->width(), left);
        QCOMPARE(card.boxGeometry().size(), QSize(left + 80, 160));
        QCOMPARE(card.boxGeometry().left(), 16);
    }

    void durationText_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text"); // empty: no text
        QTest::newRow("zero") << 0.0 << "00:00";
        QTest::newRow("59.9 s") << 59.9 << "00:59";
        QTest::newRow("an hour") << 3600.0 << "60:00";
        QTest::newRow("100 minutes") << 6000.0 << "100:00";
        QTest::newRow("75:05") << 75 * 60 + 5.0 << "75:05";
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "";
        QTest::newRow("beyond 64 bits") << 1e19 << "";
    }
    void durationText()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(RightBar::durationText(seconds).value_or(QString()), text);
    }

    void sizeAndDateTexts()
    {
        QCOMPARE(RightBar::sizeText(1572864), QStringLiteral("1.5"));
        QCOMPARE(RightBar::sizeText(1048576), QStringLiteral("1.0"));
        QCOMPARE(RightBar::sizeText(0), QStringLiteral("0.0"));
        QCOMPARE(RightBar::sizeText(1101005), QStringLiteral("1.1")); // 1.05 rounds up
        QCOMPARE(
            RightBar::dateText(QDateTime(QDate(2025, 3, 9), QTime(23, 30))), QStringLiteral("2025-03-09"));
    }

    void factsAndPictureOfAMovie()
    {
        const QString path = m_dir.filePath("cut.mp4");
        QVERIFY(MediaFixtures::makeVideo(path, { .size = QSize(320, 400), .seconds = 2.0 }));
        FinVideoItem card(path, 0.8, m_stills);
        QVERIFY(FinVideoItem::messages().contains(card.caption()));
        RightBar* facts = card.rightBar();
        QCOMPARE(facts->duration(), QStringLiteral("00:00"));
        card.show();
        // Size and date at once, the length and the picture later.
        QCOMPARE(facts->fileSize(), RightBar::sizeText(QFileInfo(path).size()));
        QCOMPARE(facts->creationDate(), QDate::currentDate().toString(Qt::ISODate));
        QTRY_COMPARE_WITH_TIMEOUT(facts->duration(), QStringLiteral("00:02"), 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(!card.leftVideoFace()->thumbnail().isNull(), 30'000);
        QCOMPARE(card.leftVideoFace()->thumbnail().size(), QSize(256, 320));
        // The still is scaled to the side once, not at every paint.
        for (int i = 0; i < 3; ++i)
            card.grab();
        QCOMPARE(card.leftVideoFace()->picture().scaleCount(), 1);
    }

    void missingFileKeepsItsPlaceholders()
    {
        StdoutCapture capture;
        FinVideoItem card(m_dir.filePath("gone.mov"), 0.8, m_stills);
        card.show();
        QTRY_VERIFY_WITH_TIMEOUT(capture.sofar().contains("Error loading duration: ")
                && capture.sofar().contains("Error generating thumbnail: "),
            30'000);
        QTest::qWait(100); // nothing more arrives
        // QtTest's own messages go to standard output too.
        QList<QByteArray> lines = capture.finish().split('\n');
        lines.removeIf(
            [](const QByteArray& line) { return line.startsWith("QWARN") || line.startsWith("QDEBUG"); });
        RightBar* facts = card.rightBar();
        QCOMPARE(facts->duration(), QStringLiteral("00:00"));
        QCOMPARE(facts->fileSize(), QStringLiteral("0"));
        QCOMPARE(facts->creationDate(), QString());
        QVERIFY(card.leftVideoFace()->thumbnail().isNull());
        QVERIFY2(lines.value(0).startsWith("Error loading file attributes: "), lines.value(0).constData());
        QCOMPARE(lines.count(QByteArray()), 1); // the last, empty piece
        int durationLines = 0;
        int thumbnailLines = 0;
        for (const QByteArray& line : lines) {
            durationLines += line.startsWith("Error loading duration: ");
            thumbnailLines += line.startsWith("Error generating thumbnail: ");
        }
        QCOMPARE(durationLines, 1);
        QCOMPARE(thumbnailLines, 1);
    }

    void unknownLengthShowsZeroAfterItsLine()
    {
        // A recording written live and cut off inside its first frame tells no length: neither its
        // header nor any frame does.
        const QString source = m_dir.filePath("live.mkv");
        const QString cut = m_dir.filePath("cut-live.mkv");
        QVERIFY(MediaFixtures::makeVideo(source, { .seconds = 1.0, .outputOptions = { "-live", "1" } }));
        QFile recording(source);
        QVERIFY(recording.open(QIODevice::ReadOnly));
        const QByteArray bytes = recording.readAll();
        const qsizetype firstCluster = bytes.indexOf("\x1f\x43\xb6\x75");
        QVERIFY(firstCluster > 0);
        QVERIFY(MediaFixtures::writeFile(cut, bytes.left(firstCluster + 40)));
        StdoutCapture capture;
        FinVideoItem card(cut, 0.8, m_stills);
        card.show();
        QTRY_VERIFY_WITH_TIMEOUT(capture.sofar().contains("Error loading duration: "), 30'000);
        const QByteArray printed = capture.finish();
        QVERIFY2(printed.contains("Error loading duration: "), printed.constData());
        QCOMPARE(card.rightBar()->duration(), QStringLiteral("00:00"));
        QVERIFY(card.rightBar()->fileSize() != QStringLiteral("0"));
    }

    void clickOnTheBoxPlays()
    {
        FinVideoItem card(m_dir.filePath("cut.mov"), 0.8, m_stills);
        card.resize(560, card.sizeHint().height());
        card.show();
        QSignalSpy plays(&card, &FinVideoItem::playRequested);
        // The caption is outside the click area.
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(40, 5));
        QCOMPARE(plays.count(), 0);
        // Either side of the box.
        QTest::mouseClick(card.leftVideoFace(), Qt::LeftButton, {}, QPoint(50, 80));
        QTest::mouseClick(card.rightBar(), Qt::LeftButton, {}, QPoint(40, 150));
        QCOMPARE(plays.count(), 2);
        QCOMPARE(plays.at(0).at(0).toString(), m_dir.filePath("cut.mov"));
        // Beside the box, on the card's empty width, nothing.
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(400, 100));
        QCOMPARE(plays.count(), 2);
    }
};

QTEST_MAIN(TestFinVideoItem)
#include "TestFinVideoItem.moc"
