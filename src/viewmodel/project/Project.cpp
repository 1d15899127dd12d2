/*
 * Builds a project-list record with a freshly generated id.
 */
#include "viewmodel/project/Project.h"

Project::Project(QString projId, QString projTitle)
    : m_id(QUuid::createUuid())
    , m_projId(std::move(projId))
    , m_projTitle(std::move(projTitle))
{
}
