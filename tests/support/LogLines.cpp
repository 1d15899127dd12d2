#include "support/LogLines.h"

#include "library/Logger.h"

#include <QFile>
#include <QRegularExpression>

QStringList LogLines::read(const Logger& logger)
{
    return read(logger.filePath());
}

QStringList LogLines::read(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // An entry's message may run over several lines; those continue the entry before.
    static const QRegularExpression entry(R"(^\[(INFO|ERROR)\] \[[^\]]*\] \[[A-Z]+-([^\]]+)\] (.*)$)");
    QStringList lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = entry.match(line);
        if (match.hasMatch())
            lines << match.captured(1) + QLatin1Char(' ') + match.captured(2) + QLatin1Char(' ')
                    + match.captured(3);
        else if (!lines.isEmpty())
            lines.last() += QLatin1Char('\n') + line;
    }
    // The file ends with a line feed, which the last entry does not hold.
    if (!lines.isEmpty() && lines.last().endsWith(QLatin1Char('\n')))
        lines.last().chop(1);
    return lines;
}
