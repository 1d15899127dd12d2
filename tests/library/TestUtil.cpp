/*
 * Checks Util's helpers: the device id made from the host name and processor count, which texts
 * pass as a mobile number, countdowns that tick once a second and then complete or stop, and the
 * formatting of timestamps under several process time zones. TimeZone swaps the process's TZ for
 * one scope, so each date is checked as if the machine were elsewhere. Countdown records each tick
 * with its time since the start, so that several countdowns share one wait.
 */
#include "library/Util.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSysInfo>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <ctime>

namespace {
// Moves the process to another time zone for the life of the object.
class TimeZone {
public:
    explicit TimeZone(const char* zone)
        : m_saved(qgetenv("TZ"))
        , m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // tzset makes the C library re-read TZ; without it, local-time conversions could keep
        // using the zone read earlier.
        tzset();
    }
    ~TimeZone()
    {
        // qgetenv gives an empty value both for an unset TZ and for an empty one, so m_had
        // restores an unset TZ as unset rather than as empty.
        if (m_had)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_saved;
    bool m_had;
};

// The timer is held in a QPointer, which turns null once the timer is deleted; that is how the
// test sees a finished countdown's timer go away.
struct Countdown {
    QList<std::pair<int, qint64>> ticks; // value, ms after the start
    qint64 completedAt = -1;
    QPointer<QTimer> timer;
};
} // namespace

class TestUtil : public QObject {
    Q_OBJECT
private slots:
    void deviceIdIsHostAndProcessorCount()
    {
        QCOMPARE(Util::getDeviceId(),
            QSysInfo::machineHostName() + QStringLiteral("-") + QString::number(QThread::idealThreadCount()));
    }

    void validateMobile_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // Together the rows pin the rule: eleven digits, a first digit of 1 and a second digit of
        // 3 to 9.
        QTest::newRow("13 and nine zeros") << QStringLiteral("13000000000") << true;
        QTest::newRow("1 and ten nines") << QStringLiteral("19999999999") << true;
        QTest::newRow("second digit 0") << QStringLiteral("10000000000") << false;
        QTest::newRow("second digit 1") << QStringLiteral("11000000000") << false;
        QTest::newRow("second digit 2") << QStringLiteral("12000000000") << false;
        QTest::newRow("ten digits") << QStringLiteral("1380000000") << false;
        QTest::newRow("twelve digits") << QStringLiteral("138000000000") << false;
        QTest::newRow("country prefix") << QStringLiteral("+8613800000000") << false;
        // The blank, line feed and two-line rows show that the whole text must match, not just a
        // part of it.
        QTest::newRow("trailing blank") << QStringLiteral("13800000000 ") << false;
        QTest::newRow("leading blank") << QStringLiteral(" 13800000000") << false;
        QTest::newRow("trailing line feed") << QStringLiteral("13800000000\n") << false;
        QTest::newRow("two numbers on two lines") << QStringLiteral("13800000000\n13800000000") << false;
        // Only ASCII digits count, even where another script's digits stand for the same number.
        QTest::newRow("full-width digits") << QStringLiteral("１３８００００００００") << false;
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("1٣٨٠٠٠٠٠٠٠٠") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void validateMobile()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(Util::validateMobile(text), valid);
    }

    void countdownsTickEverySecondThenComplete()
    {
        // Several countdowns at once, so the whole check takes one run of about four seconds.
        QObject owner;
        QElapsedTimer clock;
        clock.start();
        std::map<int, Countdown> runs;
        for (int seconds : { 3, 0, -2, 2 }) {
            // std::map keeps references to its elements valid as more keys are added, which the
            // lambdas capturing run depend on.
            Countdown& run = runs[seconds];
            run.timer = Util::startCountdown(
                seconds,
                [&run, &clock](int left) {
                    run.ticks.append({ left, clock.elapsed() });
                },
                [&run, &clock] { run.completedAt = clock.elapsed(); }, &owner);
            QCOMPARE(run.ticks.size(), 1); // the first tick comes before the call returns
            QCOMPARE(run.ticks[0].first, seconds);
            QCOMPARE(run.timer->parent(), &owner);
        }
        // The 2-second one is stopped after its first timer tick.
        QObject::connect(runs[2].timer, &QTimer::timeout, runs[2].timer, [&] { runs[2].timer->stop(); });

        // The 3-second countdown ends last: it ticks 3, 2, 1, 0 at about 0, 1000, 2000 and 3000
        // ms, then completes at about 4000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(runs[3].completedAt >= 0, 60'000);
        QTest::qWait(300); // nothing more arrives

        auto values = [](const Countdown& run) {
            QList<int> result;
            for (const auto& tick : run.ticks)
                result.append(tick.first);
            return result;
        };
        QCOMPARE(values(runs[3]), QList<int>({ 3, 2, 1, 0 }));
        // Zero and negative counts tick once with their own value and complete about a second
        // later.
        QCOMPARE(values(runs[0]), QList<int>({ 0 }));
        QCOMPARE(values(runs[-2]), QList<int>({ -2 }));
        // The stopped countdown records 1 on its first timer tick, because the stopping slot runs
        // on that same timeout, and it never completes.
        QCOMPARE(values(runs[2]), QList<int>({ 2, 1 }));
        QCOMPARE(runs[2].completedAt, -1);

        // One second apart, give or take the event loop's slack.
        for (int i = 0; i < runs[3].ticks.size(); ++i)
            QVERIFY2(runs[3].ticks[i].second >= i * 1000 - 100,
                qPrintable(QString::number(runs[3].ticks[i].second)));
        QVERIFY(runs[3].completedAt >= 4000 - 100);
        // The 0 countdown completes by the 3-second one's third tick, at about 2000 ms, so it ends
        // after one second, not after three.
        QVERIFY(runs[0].completedAt >= 1000 - 100 && runs[0].completedAt <= runs[3].ticks[2].second);
        QVERIFY(runs[-2].completedAt >= 1000 - 100);

        // A finished countdown's timer goes away by itself; a stopped one stays with its owner.
        QTRY_VERIFY_WITH_TIMEOUT(!runs[3].timer && !runs[0].timer && !runs[-2].timer, 30'000);
        // A stopped timer is not deleted; its owner still holds it.
        QVERIFY(runs[2].timer);
    }

    void countdownEndsWithItsOwner()
    {
        int ticks = 0;
        bool completed = false;
        auto owner = std::make_unique<QObject>();
        QPointer<QTimer> timer = Util::startCountdown(
            1, [&](int) { ++ticks; }, [&] { completed = true; }, owner.get());
        // The timer is a child of the owner, so deleting the owner deletes it; only the tick made
        // within the call is ever counted.
        owner.reset();
        QVERIFY(!timer);
        // 1200 ms is past the moment the 1-second countdown would have ticked and completed.
        QTest::qWait(1200);
        QCOMPARE(ticks, 1);
        QVERIFY(!completed);
    }

    void formatDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("date");
        // 23:30 UTC gives the date as written in every zone; other forms (fractions, offsets, a
        // date alone, an impossible day or hour, a line feed) give an empty string.
        QTest::newRow("UTC moment") << QStringLiteral("2025-03-01T23:30:00Z") << QStringLiteral("2025-03-01");
        QTest::newRow("fractional seconds") << QStringLiteral("2025-03-01T23:30:00.000Z") << QString();
        QTest::newRow("offset") << QStringLiteral("2025-03-01T23:30:00+08:00") << QString();
        QTest::newRow("date only") << QStringLiteral("2025-03-01") << QString();
        QTest::newRow("no such day") << QStringLiteral("2025-02-30T10:00:00Z") << QString();
        QTest::newRow("no such hour") << QStringLiteral("2025-03-01T24:00:00Z") << QString();
        QTest::newRow("trailing line feed") << QStringLiteral("2025-03-01T23:30:00Z\n") << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void formatDate()
    {
        QFETCH(QString, text);
        QFETCH(QString, date);
        // Shanghai is ahead of UTC and Los Angeles behind, so any conversion to local time would
        // move 23:30 to another day.
        for (const char* zone : { "UTC", "Asia/Shanghai", "America/Los_Angeles" }) {
            const TimeZone tz(zone);
            QCOMPARE(Util::formatDate(text), date);
        }
    }

    void formatShortDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("date");
        const QString moment = QStringLiteral("2025-03-01T23:30:00.000+0000");
        QTest::newRow("UTC") << moment << QStringLiteral("UTC") << QStringLiteral("03-01");
        // The result is in local time: 23:30 UTC is 07:30 the next day in Shanghai (UTC+8), so
        // 03-01 becomes 03-02.
        QTest::newRow("Shanghai") << moment << QStringLiteral("Asia/Shanghai") << QStringLiteral("03-02");
        QTest::newRow("offset in the text") << QStringLiteral("2025-03-02T07:30:00.000+0800")
                                            << QStringLiteral("UTC") << QStringLiteral("03-01");
        // 20:00Z on 31 December plus 8 hours is 04:00 on 1 January, across the year's end.
        QTest::newRow("Z") << QStringLiteral("2025-12-31T20:00:00.123Z") << QStringLiteral("Asia/Shanghai")
                           << QStringLiteral("01-01");
        // 01:00 at +02:00 is 23:00 UTC on 28 February.
        QTest::newRow("offset with colon") << QStringLiteral("2025-03-01T01:00:00.000+02:00")
                                           << QStringLiteral("UTC") << QStringLiteral("02-28");
        // Texts the formatting cannot read come back unchanged.
        for (const char* text :
            { "2025-03-01T23:30:00+0000", "2025-03-01", "2025-03-01T23:30:00.000", "", "x" })
            QTest::newRow(text) << QString::fromLatin1(text) << QStringLiteral("UTC")
                                << QString::fromLatin1(text);
    }

    void formatShortDate()
    {
        QFETCH(QString, text);
        QFETCH(QString, zone);
        QFETCH(QString, date);
        const TimeZone tz(zone.toLatin1().constData());
        QCOMPARE(Util::formatShortDate(text), date);
    }
};

QTEST_GUILESS_MAIN(TestUtil)
#include "TestUtil.moc"
