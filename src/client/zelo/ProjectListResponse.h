#pragma once

#include "client/zelo/ProjectItem.h"

#include <QJsonValue>
#include <QList>

// The reply of "/project/list": the items in the server's order and the total as sent (it need
// not equal the number of items). A single bad item fails the whole reply.
struct ProjectListResponse {
    QList<ProjectItem> items;
    qint64 total = 0;

    static ProjectListResponse fromJson(const QJsonValue& value);
};
