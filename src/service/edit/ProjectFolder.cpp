/*
 * Builds per-user, per-project folder paths. The outside texts become single components, and the
 * cleaned result must lie strictly under the root.
 */
#include "service/edit/ProjectFolder.h"

#include "library/DomainError.h"

#include <QDir>
#include <cerrno>

QString ProjectFolder::safeComponent(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String("."))
        return QStringLiteral("_");
    if (name == QLatin1String(".."))
        return QStringLiteral("__");
    QString safe = name;
    for (QChar& c : safe) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return safe;
}

QString ProjectFolder::path(
    const QString& documentsDir, const QString& userId, const QString& projId, const QString& subFolder)
{
    const QString root = QDir::cleanPath(documentsDir);
    const QString folder = QDir::cleanPath(
        QStringList { root, safeComponent(userId), safeComponent(projId), subFolder }.join(QLatin1Char('/')));
    // subFolder is not made safe, so cleanPath may resolve ".." in it: "../x" still lands under
    // the user's folder, while deeper climbs throw. An empty root would otherwise let any absolute
    // path pass.
    if (documentsDir.isEmpty() || !folder.startsWith(root + QLatin1Char('/')))
        throw DomainError(QStringLiteral("FileSystem"), EINVAL,
            QStringLiteral("The folder “%1” is not inside the Documents folder").arg(folder));
    return folder;
}
