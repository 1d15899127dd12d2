/*
 * Turns a text of id lines into a first cut order, or revises a previous order. Lines without an
 * id extend the description above them, and a leading one makes the text no plan.
 */
#include "StepPlanner.h"

#include <QRegularExpression>
#include <algorithm>

std::optional<QStringList> StepPlanner::firstPlan(const QString& text)
{
    // An id is a word of letters, digits, "-" and "_" holding at least one digit, e.g. "RID-001".
    static const QRegularExpression idLine(QStringLiteral(R"(^([A-Za-z0-9_-]*\d[A-Za-z0-9_-]*) (.*)$)"));
    struct Line {
        QString id;
        QString description;
    };
    QList<Line> lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty())
            continue;
        const auto match = idLine.match(line);
        if (match.hasMatch())
            lines.append({ match.captured(1), match.captured(2) });
        else if (!lines.isEmpty())
            lines.last().description += QLatin1Char('\n') + line; // a description running over lines
        else
            return std::nullopt;
    }
    // Sorts by the case-sensitive order of the descriptions, then by id: "B2 sea", "A1 sea", "C3
    // dock" give C3, A1, B2.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        const int order = QString::compare(a.description, b.description);
        return order != 0 ? order < 0 : a.id < b.id;
    });
    QStringList ids;
    for (const Line& line : lines)
        ids.append(line.id);
    return ids;
}

QStringList StepPlanner::revise(const QStringList& previous, const QString& wish)
{
    // Reversal comes first, so removeLast below drops the previous plan's first id.
    QStringList plan(previous.crbegin(), previous.crend());
    static const QStringList shorter { QStringLiteral("短"), QStringLiteral("少"), QStringLiteral("删"),
        QStringLiteral("精简"), QStringLiteral("shorter"), QStringLiteral("fewer") };
    const bool wantsShorter = std::any_of(shorter.begin(), shorter.end(),
        [&wish](const QString& word) { return wish.contains(word, Qt::CaseInsensitive); });
    // A one-clip plan keeps its clip even when a shorter cut is wished.
    if (wantsShorter && plan.size() > 1)
        plan.removeLast();
    return plan;
}
