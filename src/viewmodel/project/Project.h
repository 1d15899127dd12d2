#pragma once

#include <QMetaType>
#include <QString>
#include <QUuid>

// One entry of the project list: the server's project id and name, and an id of its own that is
// made fresh each time a record is built, so two loads of one project give two distinct records.
class Project {
public:
    Project(QString projId, QString projTitle);

    const QUuid& id() const { return m_id; }
    const QString& projId() const { return m_projId; }
    const QString& projTitle() const { return m_projTitle; }

private:
    QUuid m_id;
    QString m_projId;
    QString m_projTitle;
};
