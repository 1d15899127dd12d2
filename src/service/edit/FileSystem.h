#pragma once

#include <QString>

// The file operations of the media workers, failing with the file system's own error: a
// DomainError of domain "FileSystem" whose code is the errno value.
class FileSystem {
public:
    FileSystem() = delete;

    // Creates the folder and any missing parents; an existing folder is no error.
    static void createFolder(const QString& path);
    // Removes the file at `path` when there is one.
    static void removeFile(const QString& path);
    // What `path` names when that is something other than a regular file (SourceFile's rule,
    // the one the media readers refuse by): "folder", "named pipe", "socket", ...; empty for a
    // regular file and for a path that names nothing. Nothing is opened: opening a named pipe
    // would wait for a writer.
    static QString irregularKind(const QString& path);
};
