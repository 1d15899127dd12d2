/*
 * Stateless helpers: a machine id from host name and core count, mobile and date checks by
 * anchored expressions built once, and a countdown on a timer that deletes itself, with its
 * remaining count shared with its slot.
 */
#include "library/Util.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>
#include <QTimeZone>
#include <QTimer>
#include <memory>

QString Util::getDeviceId()
{
    // Two machines with the same host name and core count give the same id.
    return QSysInfo::machineHostName() + QLatin1Char('-') + QString::number(QThread::idealThreadCount());
}

bool Util::validateMobile(const QString& mobile)
{
    // Anchored at both ends of the text: a plain "$" would also match before a final "\n".
    // Without the Unicode option "\d" is 0-9 only.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("1[3-9]\\d{9}")));
    return pattern.match(mobile).hasMatch();
}

QTimer* Util::startCountdown(
    int seconds, std::function<void(int)> onTick, std::function<void()> onComplete, QObject* owner)
{
    auto* timer = new QTimer(owner);
    timer->setInterval(1000);
    timer->setTimerType(Qt::PreciseTimer); // whole seconds, not drifting by the coarse timer's 5%
    // The count sits in a shared int that the lambda copies, so each tick sees the last decrement.
    auto left = std::make_shared<int>(seconds);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, left, onTick, onComplete] {
        // For 2: onTick(2) at start, then ticks give onTick(1) and onTick(0), and the third tick,
        // with nothing left, stops and completes; with 0 the first tick completes.
        if (*left < 1) {
            timer->stop();
            timer->deleteLater();
            onComplete();
            return;
        }
        --*left;
        onTick(*left);
    });
    timer->start();
    onTick(seconds);
    return timer;
}

QString Util::formatDate(const QString& text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("(\\d{4}-\\d{2}-\\d{2})T(\\d{2}:\\d{2}:\\d{2})Z")));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    // Read and written in UTC, so the calendar date is the one in the text once it is valid.
    const QDate date = QDate::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(match.captured(2), QStringLiteral("HH:mm:ss"));
    // The pattern checks only digit counts, so a month of 13 or an hour of 25 passes it and is
    // rejected here.
    if (!date.isValid() || !time.isValid())
        return {};
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString Util::formatShortDate(const QString& text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        "(\\d{4}-\\d{2}-\\d{2})T(\\d{2}:\\d{2}:\\d{2}\\.\\d{3})(?:Z|([+-])(\\d{2}):?(\\d{2}))")));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return text;
    const QDate date = QDate::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(match.captured(2), QStringLiteral("HH:mm:ss.zzz"));
    // For "Z" groups 4 and 5 are empty and toInt gives 0, so the offset is zero.
    const int hours = match.captured(4).toInt();
    const int minutes = match.captured(5).toInt();
    if (!date.isValid() || !time.isValid() || hours > 23 || minutes > 59)
        return text;
    const int sign = match.captured(3) == QLatin1String("-") ? -1 : 1;
    // For example, +08:00 gives 8 * 3600 = 28800 seconds east of UTC; shown in the local zone, the
    // day may differ from the text's.
    const QDateTime moment(date, time, QTimeZone(sign * (hours * 3600 + minutes * 60)));
    return moment.toLocalTime().toString(QStringLiteral("MM-dd"));
}
