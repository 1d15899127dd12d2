#pragma once

#include <QString>

// The per-user, per-project folders under the Documents folder. The user and project texts come
// from outside (the display name, the server's project id); each becomes exactly one folder
// name, so no text can lead a path elsewhere.
class ProjectFolder {
public:
    ProjectFolder() = delete;

    // documents/<userId>/<projId>/<subFolder>. Throws DomainError (domain "FileSystem") when the
    // result would not lie under `documentsDir`.
    static QString path(
        const QString& documentsDir, const QString& userId, const QString& projId, const QString& subFolder);
    // `name` as one path component: "/", "\" and control characters become "_", the names "."
    // and ".." become "_" and "__", and the empty name "_"; every other name stays as it is.
    static QString safeComponent(const QString& name);
};
