#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// How the stand-in plans a rough cut. A first plan comes from lines "<id> <description>": every id,
// ordered by its description (then by id), so the order follows what the frames show. Any other
// text revises the project's previous plan: the order is reversed, and a wish for a shorter or
// smaller cut also drops the last clip.
class StepPlanner {
public:
    // The ids of a text of id lines, in planned order; none when the text is not such a list. An
    // empty text is an empty list.
    static std::optional<QStringList> firstPlan(const QString& text);
    static QStringList revise(const QStringList& previous, const QString& wish);
};
