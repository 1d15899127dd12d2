#pragma once

#include <QJsonObject>
#include <QJsonValue>

// The body of the calls that send no parameters: the empty JSON object.
struct EmptyBody {
    QJsonValue toJson() const { return QJsonObject {}; }
};
