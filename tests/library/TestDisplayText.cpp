// Names as the views show them: bidirectional control characters become visible escapes, so
// none can reorder a name (and spoof its extension); every other character stays.
#include "library/DisplayText.h"

#include <QTest>

class TestDisplayText : public QObject {
    Q_OBJECT
private slots:
    void bidiControlsBecomeVisible_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("right-to-left override")
            << QStringLiteral("evil\u202Egpj.mp4") << QStringLiteral("evil\\u202egpj.mp4");
        QTest::newRow("embeddings, pop")
            << QStringLiteral("\u202A\u202B\u202C\u202D") << QStringLiteral("\\u202a\\u202b\\u202c\\u202d");
        QTest::newRow("isolates") << QStringLiteral("a\u2066b\u2067c\u2068d\u2069")
                                  << QStringLiteral("a\\u2066b\\u2067c\\u2068d\\u2069");
        QTest::newRow("marks") << QStringLiteral("\u200Ex\u200F") << QStringLiteral("\\u200ex\\u200f");
        // Neighbours of the controls, right-to-left letters themselves, and other text stay.
        const QString kept = QStringLiteral("\u200D\u2029\u202F\u2065\u206A שלום مرحبا 视频.mov\n");
        QTest::newRow("everything else") << kept << kept;
        QTest::newRow("empty") << QString() << QString();
    }
    void bidiControlsBecomeVisible()
    {
        QFETCH(QString, text);
        QTEST(DisplayText::showingBidiControls(text), "shown");
    }
};

QTEST_GUILESS_MAIN(TestDisplayText)
#include "TestDisplayText.moc"
