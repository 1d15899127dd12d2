#pragma once

#include "service/edit/FitStep.h"
#include "service/edit/SmplStep.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

// One rough cut: its plan, the fitted clips in the order they play, and the rendered movie.
struct RehearsalItem {
    RehearsalItem(
        QString title, QString narrative, QList<SmplStep> smplSteps, QList<FitStep> fitSteps, QUrl finVideo);

    QString title; // "Rehearsal_" and the creation time in seconds since 1970, set once
    QString narrative; // always empty
    QList<SmplStep> smplSteps; // the plan in the service's order; a repeated id repeats its step
    QList<FitStep> fitSteps; // the clips in the order the movie plays them
    QUrl finVideo; // the movie file

    QJsonValue toJson() const;
    // Strict: all five members are required.
    static RehearsalItem fromJson(const QJsonValue& value);
};
