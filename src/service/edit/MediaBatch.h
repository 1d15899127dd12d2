#pragma once

#include "library/Cancellation.h"

#include <QList>
#include <QString>
#include <QStringList>

// How a batch of the media workers (sampling, fitting) starts: in its folder of the project,
// made if missing and swept of the files a killed run left unfinished there, with its sources
// one per path, since a path listed twice is worked once for all its places.
class MediaBatch {
public:
    // A distinct path of the batch and the indexes it is listed at, in batch order.
    struct Source {
        QString path;
        QList<qsizetype> places;
    };

    // Throws Cancellation::Cancelled when `cancellation` is cancelled already; otherwise makes
    // documents/<userId>/<projId>/<subFolder> (failing as FileSystem::createFolder does) and
    // removes the unfinished files of its `prefix`…`suffix` outputs from it. `paths`: the batch's
    // source paths in order.
    MediaBatch(const QString& documentsDir, const QString& userId, const QString& projId,
        const QString& subFolder, QString prefix, QString suffix, const QStringList& paths,
        const Cancellation& cancellation);

    const QString& folder() const { return m_folder; }
    // The distinct paths, in the order they are first listed.
    const QList<Source>& sources() const { return m_sources; }
    // The output name a source of `fileName` wants: prefix + the name without its last extension
    // + suffix, shortened to leave room for the number BatchFileNames may add.
    QString wantedName(const QString& fileName) const;

private:
    QString m_prefix;
    QString m_suffix;
    QString m_folder;
    QList<Source> m_sources;
};
