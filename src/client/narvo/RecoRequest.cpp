/*
 * Serialises the image addresses as a JSON array under "images".
 */
#include "client/narvo/RecoRequest.h"

#include <QJsonArray>
#include <QJsonObject>

QJsonValue RecoRequest::toJson() const
{
    return QJsonObject { { QStringLiteral("images"), QJsonArray::fromStringList(images) } };
}
