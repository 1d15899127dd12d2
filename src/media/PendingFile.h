#pragma once

#include <QString>

// A file written under a temporary name in its final folder and renamed into place only when
// complete, so a failed or interrupted write never leaves a partial file under the final name.
class PendingFile {
public:
    // Creates the empty temporary file (hidden, unique) beside `finalPath`; throws MediaError
    // when the folder cannot take it.
    explicit PendingFile(QString finalPath);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Where to write.
    const QString& path() const { return m_path; }
    const QString& finalPath() const { return m_finalPath; }
    // Renames the written file onto the final path, replacing a file there. Throws MediaError.
    void commit();

    // Removes from `folder` the temporary files that writers of files named `prefix` + … +
    // `suffix` left behind when their process was killed mid-write. Only regular files of the
    // temporary naming pattern go, and of those only the ones no writer of this process holds
    // and that were last changed before this process started, so a writer that is still busy,
    // here or in another running instance, keeps its file. Files that cannot be removed stay.
    static void removeStale(const QString& folder, const QString& prefix, const QString& suffix);

private:
    QString m_finalPath;
    QString m_path;
    bool m_committed = false;
};
