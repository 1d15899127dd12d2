/*
 * Shows outside text in the views with controls and bidirectional marks escaped but backslashes
 * kept.
 */
#include "library/DisplayText.h"

#include "library/ControlEscape.h"

#include <QStringList>

QString DisplayText::shown(const QString& text)
{
    return ControlEscape::applied(text, ControlEscape::Backslash::kept);
}

QString DisplayText::shownLines(const QString& text)
{
    // Splitting first keeps each line feed real rather than written as "\n".
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = shown(line);
    return lines.join(QLatin1Char('\n'));
}
