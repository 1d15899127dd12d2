#pragma once

#include <QJsonValue>
#include <QString>

// Body of "/narvo/rehearsalStep": the project and the text to plan from.
struct StepRequest {
    QString projId;
    QString text;

    QJsonValue toJson() const;
};
