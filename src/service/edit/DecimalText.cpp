/*
 * Formats a double at the shortest round-trip precision and appends ".0" only to a finite result
 * that has no point, so inf and nan stay bare.
 */
#include "service/edit/DecimalText.h"

#include <QLocale>
#include <cmath>

QString DecimalText::of(double value)
{
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}
