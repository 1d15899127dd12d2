/*
 * Sets up a media batch. The constructor checks cancellation before touching the disk, makes the
 * project folder, removes stale unfinished outputs and groups the paths into distinct sources.
 * wantedName builds the name each source asks for, which BatchFileNames then makes unique.
 */
#include "service/edit/MediaBatch.h"

#include "media/write/PendingFile.h"
#include "service/edit/BatchFileNames.h"
#include "service/edit/FileSystem.h"
#include "service/edit/PathName.h"
#include "service/edit/ProjectFolder.h"

#include <QHash>
#include <utility>

MediaBatch::MediaBatch(const QString& documentsDir, const QString& userId, const QString& projId,
    const QString& subFolder, QString prefix, QString suffix, const QStringList& paths,
    const Cancellation& cancellation)
    : m_prefix(std::move(prefix))
    , m_suffix(std::move(suffix))
{
    cancellation.check();
    m_folder = ProjectFolder::path(documentsDir, userId, projId, subFolder);
    FileSystem::createFolder(m_folder);
    // Outputs whose writing a killed run left unfinished would lie here hidden for ever.
    PendingFile::removeStale(m_folder, m_prefix, m_suffix);

    QHash<QString, qsizetype> sourceOf;
    // Paths a, b, a give source a at places {0, 2} and source b at {1}; sourceOf maps each path to
    // its index in m_sources.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString& path = paths.at(i);
        const auto found = sourceOf.constFind(path);
        if (found != sourceOf.constEnd()) {
            m_sources[*found].places.append(i);
            continue;
        }
        sourceOf.insert(path, m_sources.size());
        m_sources.append({ path, { i } });
    }
}

QString MediaBatch::wantedName(const QString& fileName) const
{
    // The limit keeps maxNumberBytes spare, so a suffix such as "_2" added later still fits within
    // maxFileNameBytes.
    return PathName::limited(m_prefix, PathName::deletingExtension(fileName), m_suffix,
        PathName::maxFileNameBytes - BatchFileNames::maxNumberBytes);
}
