// The assistant presence: the typing effect over user-perceived characters, its timing and its
// interruptions, the dot counter, the demonstration sequence, and what happens once a manager is
// gone. Also the conversation record that shares it.
#include "support/ScopedPace.h"
#include "viewmodel/conversation/AgentManager.h"
#include "viewmodel/conversation/AgentStatus.h"
#include "viewmodel/conversation/Message.h"
#include "viewmodel/conversation/MessageType.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {
// The timers of `manager` that are running now.
int runningTimers(const AgentManager& manager)
{
    int running = 0;
    for (const QTimer* timer : manager.findChildren<QTimer*>())
        running += timer->isActive() ? 1 : 0;
    return running;
}
} // namespace

class TestAgentManager : public QObject {
    Q_OBJECT
private slots:
    void typesOneCharacterPerTickOverTheDuration_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("characters");
        QTest::newRow("Chinese") << QStringLiteral("正在处理视频文件")
                                 << QStringList { "正", "在", "处", "理", "视", "频", "文", "件" };
        QTest::newRow("emoji with a skin tone")
            << QStringLiteral("a👍🏽b") << QStringList { "a", "👍🏽", "b" };
        QTest::newRow("combining accent")
            << QStringLiteral("e\u0301t\u00e9") << QStringList { QStringLiteral("e\u0301"), "t", "\u00e9" };
        QTest::newRow("flag") << QStringLiteral("🇨🇳中") << QStringList { "🇨🇳", "中" };
        QTest::newRow("line feeds") << QStringLiteral("a\n\nb") << QStringList { "a", "\n", "\n", "b" };
    }

    void typesOneCharacterPerTickOverTheDuration()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, characters);
        AgentManager manager;
        QStringList shown;
        QList<qint64> times;
        QElapsedTimer clock;
        connect(&manager, &AgentManager::printedContentChanged, &manager, [&] {
            shown << manager.printedContent();
            times << clock.elapsed();
        });
        qint64 ended = -1;
        connect(&manager, &AgentManager::isPrintingChanged, &manager, [&] {
            if (!manager.isPrinting())
                ended = clock.elapsed();
        });
        qint64 completed = -1;
        manager.setOnPrintingComplete([&] { completed = clock.elapsed(); });
        clock.start();
        manager.startPrinting(text, 0.1);
        QCOMPARE(manager.status(), AgentStatus::printing);
        QVERIFY(manager.isPrinting());

        QTRY_VERIFY_WITH_TIMEOUT(completed >= 0, 30'000);
        QCOMPARE(manager.status(), AgentStatus::listening);
        QCOMPARE(manager.printedContent(), text);
        // The first change is the emptying at the start; then one character per tick.
        QStringList expected { QString() };
        QString typed;
        for (const QString& c : characters)
            expected << (typed += c);
        QCOMPARE(shown, expected);
        // n characters over 0.1 s: character k not before k intervals (the last one at 0.1 s), the
        // end one interval after the last, the completion 0.1 s after the end. A busy machine only
        // makes each later.
        const double interval = 100.0 / characters.size();
        for (qsizetype k = 1; k < times.size(); ++k)
            QVERIFY2(times[k] >= k * interval - 5, qPrintable(QStringLiteral("%1: %2").arg(k).arg(times[k])));
        QVERIFY2(ended >= 100 + interval - 5, qPrintable(QString::number(ended)));
        QVERIFY2(
            completed >= ended + 95, qPrintable(QStringLiteral("%1 after %2").arg(completed).arg(ended)));
    }

    void restartStopAndEmptyText()
    {
        AgentManager manager;
        manager.startPrinting(QStringLiteral("第一段很长的文字第一段很长的文字"), 0.5);
        QTRY_VERIFY_WITH_TIMEOUT(manager.printedContent().size() >= 2, 30'000);
        manager.startPrinting(QStringLiteral("新的"), 0.05);
        QCOMPARE(manager.printedContent(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!manager.isPrinting(), 30'000);
        QTest::qWait(100); // the first text's timer would have typed on by now
        QCOMPARE(manager.printedContent(), QStringLiteral("新的"));

        manager.startPrinting(QStringLiteral("整段一次显示"), 5.0);
        QTRY_VERIFY_WITH_TIMEOUT(!manager.printedContent().isEmpty(), 30'000);
        manager.stopPrinting();
        QCOMPARE(manager.printedContent(), QStringLiteral("整段一次显示"));
        QCOMPARE(manager.status(), AgentStatus::listening);
        QVERIFY(!manager.isPrinting());
        QTest::qWait(50);
        QCOMPARE(manager.printedContent(), QStringLiteral("整段一次显示"));

        AgentManager fresh;
        fresh.stopPrinting();
        QCOMPARE(fresh.printedContent(), QString());

        // An empty text has nothing to wait for: the effect ends at once.
        bool completed = false;
        fresh.setOnPrintingComplete([&] { completed = true; });
        fresh.startPrinting(QString(), 0.3);
        QCOMPARE(fresh.status(), AgentStatus::listening);
        QVERIFY(!fresh.isPrinting());
        QTRY_VERIFY_WITH_TIMEOUT(completed, 30'000);
    }

    void dotsCountOnlyWhileGenerating()
    {
        const ScopedPace pace(0.1); // a dot every 50 ms
        AgentManager manager;
        QList<qint64> counts;
        connect(&manager, &AgentManager::dotCountChanged, &manager, [&] { counts << manager.dotCount(); });
        QCOMPARE(manager.status(), AgentStatus::listening);
        // At rest nothing of it wakes the app.
        QCOMPARE(runningTimers(manager), 0);
        QTest::qWait(Pace::ms(1.5));
        QCOMPARE(counts, QList<qint64>());
        manager.setStatus(AgentStatus::generating);
        QTRY_VERIFY_WITH_TIMEOUT(counts.size() >= 4, 30'000);
        QCOMPARE(counts.mid(0, 4), (QList<qint64> { 1, 2, 0, 1 })); // wraps
        manager.setStatus(AgentStatus::printing);
        const qsizetype kept = counts.size();
        QTest::qWait(Pace::ms(1.5));
        QCOMPARE(counts.size(), kept);
        QCOMPARE(runningTimers(manager), 0);
    }

    void demonstrationTypesItsTextAfterTheDots()
    {
        const ScopedPace pace(0.2);
        AgentManager manager;
        manager.startAnimation(0);
        QVERIFY(manager.isAnimating());
        QCOMPARE(manager.status(), AgentStatus::generating);
        QCOMPARE(manager.messageContent(), QStringLiteral("正在处理视频文件"));
        QVERIFY(!manager.showMessage());

        manager.setDotCount(1);
        manager.startAnimation(2); // already running: nothing changes
        QCOMPARE(manager.messageContent(), QStringLiteral("正在处理视频文件"));
        QCOMPARE(manager.dotCount(), 1);

        // The dots last 2 to 5 s of designed time: never less than 2.
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(manager.showMessage(), 30'000);
        QVERIFY2(clock.elapsed() >= Pace::ms(2.0) - 10, qPrintable(QString::number(clock.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(!manager.isAnimating(), 30'000);
        QTRY_COMPARE_WITH_TIMEOUT(manager.printedContent(), QStringLiteral("正在处理视频文件"), 30'000);
        QCOMPARE(manager.status(), AgentStatus::listening);

        // The dot timer ended with the dot phase.
        QTRY_COMPARE(runningTimers(manager), 0);
        manager.setStatus(AgentStatus::generating);
        const qint64 dots = manager.dotCount();
        QTest::qWait(Pace::ms(1.4));
        QCOMPARE(manager.dotCount(), dots);

        manager.stopAnimation();
        QCOMPARE(manager.status(), AgentStatus::listening);
        QCOMPARE(manager.printedContent(), QString());
        QCOMPARE(manager.messageContent(), QString());
        QCOMPARE(manager.dotCount(), 0);
    }

    void demonstrationTexts()
    {
        QCOMPARE(AgentManager::characters(AgentManager::demoText(0)).size(), 8);
        QCOMPARE(AgentManager::characters(AgentManager::demoText(1)).size(), 65);
        QCOMPARE(AgentManager::characters(AgentManager::demoText(2)).size(), 359);
        QCOMPARE(AgentManager::demoText(2).count(QLatin1Char('\n')), 26);
        // There is no fourth text: anything else shows the long one.
        QCOMPARE(AgentManager::demoText(3), AgentManager::demoText(2));
        QCOMPARE(AgentManager::demoText(-1), AgentManager::demoText(2));
    }

    void aManagerThatIsGoneDoesNothingMore()
    {
        bool completed = false;
        {
            auto manager = std::make_shared<AgentManager>();
            manager->setOnPrintingComplete([&] { completed = true; });
            manager->setStatus(AgentStatus::generating);
            manager->startPrinting(QStringLiteral("ab"), 0.02);
            QTRY_VERIFY_WITH_TIMEOUT(!manager->isPrinting(), 30'000);
            manager->startAnimation(0);
        }
        // The pending completion, the dot and typing timers and the demonstration's steps all
        // went with it.
        QTest::qWait(300);
        QVERIFY(!completed);
    }

    void messagesShareTheirManager()
    {
        const Message plain(Message::newId(), MessageType::request, QStringLiteral("x"));
        QVERIFY(!plain.items() && !plain.agentManager() && !plain.videoPath() && !plain.aspectRatio()
            && !plain.sublineItems());
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                    .match(plain.id())
                    .hasMatch());

        const Message first(Message::newId(), MessageType::agentMessage, QStringLiteral("好"), std::nullopt,
            std::make_shared<AgentManager>());
        const Message copy = first;
        copy.agentManager()->startPrinting(QStringLiteral("好"), 0.01);
        QCOMPARE(first.agentManager()->status(), AgentStatus::printing);
        QTRY_COMPARE_WITH_TIMEOUT(first.agentManager()->printedContent(), QStringLiteral("好"), 30'000);

        QCOMPARE(qHash(MessageType::finVideo), qHash(3));
        QCOMPARE(qHash(AgentStatus::printing, 7), qHash(2, 7));
    }
};

QTEST_GUILESS_MAIN(TestAgentManager)
#include "TestAgentManager.moc"
