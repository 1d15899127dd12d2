/*
 * Reads Linux /proc files, the process CPU clock and Qt's thread count for benchmark figures; the
 * /proc readers give 0, or "?" for the load, when their file cannot be read.
 */
#include "support/ProcessFigures.h"

#include <QFile>
#include <QThread>
#include <algorithm>
#include <ctime>

namespace {
double statusMegabytes(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0.0;
}
} // namespace

double ProcessFigures::rssMegabytes()
{
    return statusMegabytes("VmRSS:");
}

double ProcessFigures::peakMegabytes()
{
    return statusMegabytes("VmHWM:");
}

void ProcessFigures::resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 to clear_refs resets the peak resident size (VmHWM) to the current resident size.
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

qint64 ProcessFigures::bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return 0;
}

double ProcessFigures::cpuSeconds()
{
    timespec used {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

int ProcessFigures::cores()
{
    // At least 1, even when Qt cannot tell the count.
    return std::max(1, QThread::idealThreadCount());
}

QString ProcessFigures::loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(' ', 0, 2)
                                          : QStringLiteral("?");
}

QString ProcessFigures::verdict(bool met)
{
    return met ? QStringLiteral("met") : QStringLiteral("MISSED");
}

double ProcessFigures::median(QList<double> values)
{
    if (values.isEmpty())
        return 0.0;
    // Sorts its own copy: {3, 1, 2, 5} becomes 1 2 3 5, the middle index is 2, and the result is
    // (2 + 3) / 2 = 2.5.
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
