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

private:
    QString m_finalPath;
    QString m_path;
    bool m_committed = false;
};
