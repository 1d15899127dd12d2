/*
 * Serialises the step-planning body as a JSON object with projId and text.
 */
#include "client/narvo/StepRequest.h"

#include <QJsonObject>

QJsonValue StepRequest::toJson() const
{
    return QJsonObject { { QStringLiteral("projId"), projId }, { QStringLiteral("text"), text } };
}
