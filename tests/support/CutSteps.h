#pragma once

#include "service/edit/RehearsalItem.h"

#include <QList>
#include <QStringList>

// What a rough cut is made of, in the terms tests compare.
namespace CutSteps {

// The sequence ids of `steps`, in order.
inline QStringList seqIds(const QList<SmplStep>& steps)
{
    QStringList ids;
    for (const SmplStep& step : steps)
        ids << step.seqId;
    return ids;
}

// The sequence ids of the cut's steps, in order.
inline QStringList seqIds(const RehearsalItem& cut)
{
    return seqIds(cut.smplSteps);
}

} // namespace CutSteps
