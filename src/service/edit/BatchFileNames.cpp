/*
 * Gives each distinct source path a unique output name in two passes: every wanted name is
 * reserved first, then names are handed out in batch order, with numbered suffixes for repeats.
 */
#include "service/edit/BatchFileNames.h"

#include "service/edit/PathName.h"

#include <QSet>

QHash<QString, QString> BatchFileNames::assign(const QList<std::pair<QString, QString>>& wanted)
{
    QSet<QString> taken;
    for (const auto& [path, name] : wanted)
        taken.insert(name);

    QHash<QString, QString> names;
    QSet<QString> claimed;
    for (const auto& [path, name] : wanted) {
        if (names.contains(path))
            continue;
        QString chosen = name;
        if (claimed.contains(name)) {
            const QString base = PathName::deletingExtension(name);
            const QString extension = PathName::extension(name);
            // The dot comes back only when deletingExtension shortened the name, so a name without
            // an extension gets no trailing dot.
            const QString dot = name.size() > base.size() ? QStringLiteral(".") : QString();
            // With wanted names a.mov, a.mov, a_2.mov, the second source tries a_2.mov, finds it
            // taken and gets a_3.mov, while the third keeps a_2.mov.
            for (int number = 2; taken.contains(chosen); ++number)
                chosen = QStringLiteral("%1_%2%3%4").arg(base, QString::number(number), dot, extension);
            taken.insert(chosen);
        }
        claimed.insert(chosen);
        names.insert(path, chosen);
    }
    return names;
}
