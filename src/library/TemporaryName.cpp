/*
 * Builds temporary names from the final name and six random characters, and matches them with
 * anchored expressions from one helper, so drawn names, name matchers and kept-mark matchers share
 * one layout.
 */
#include "library/TemporaryName.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {
constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int letterCount = 6;
const QString keptSuffix = QStringLiteral(".kept");

// finalNamePattern is already an expression, escaped or holding a wildcard, while after is escaped
// here; with ".kept" the result reads ^\.NAME\.[A-Za-z0-9]{6}\.kept$.
QRegularExpression around(const QString& finalNamePattern, const QString& after = {})
{
    return QRegularExpression(
        QStringLiteral("^\\.%1\\.[A-Za-z0-9]{%2}%3$")
            .arg(finalNamePattern, QString::number(letterCount), QRegularExpression::escape(after)));
}

QString anyFinalName(const QString& prefix, const QString& suffix)
{
    return QRegularExpression::escape(prefix) + QStringLiteral(".*") + QRegularExpression::escape(suffix);
}
} // namespace

QString TemporaryName::drawn(const QString& finalPath)
{
    const QFileInfo final(finalPath);
    QString path = final.dir().filePath(QStringLiteral(".%1.").arg(final.fileName()));
    for (int k = 0; k < letterCount; ++k)
        path += QLatin1Char(
            letters[QRandomGenerator::global()->bounded(static_cast<int>(sizeof letters) - 1)]);
    return path;
}

QRegularExpression TemporaryName::of(const QString& finalName)
{
    return around(QRegularExpression::escape(finalName));
}

QRegularExpression TemporaryName::ofAny(const QString& prefix, const QString& suffix)
{
    return around(anyFinalName(prefix, suffix));
}

QString TemporaryName::keptMark(const QString& temporary)
{
    return temporary + keptSuffix;
}

QRegularExpression TemporaryName::keptMarksOfAny(const QString& prefix, const QString& suffix)
{
    return around(anyFinalName(prefix, suffix), keptSuffix);
}

QString TemporaryName::keptBy(const QString& mark)
{
    // Chops the suffix's length without checking it, so only a name ending in ".kept" gives back
    // its temporary name.
    return mark.chopped(keptSuffix.size());
}
