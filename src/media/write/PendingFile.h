#pragma once

#include "library/TemporaryName.h"

#include <QString>
#include <functional>

// A file written under a temporary name in its final folder and renamed into place only when
// complete, so a failed or interrupted write never leaves a partial file under the final name.
class PendingFile {
public:
    // What commit() does with a file that has the final name by then.
    enum class Existing { replace, keep };
    // For a file that is to keep what it finds: given the final path that was taken meanwhile,
    // the path to try next.
    using NextName = std::function<QString(const QString& taken)>;

    // The longest final name, in bytes, whose temporary name (TemporaryName) the file system
    // still takes.
    static constexpr int maxFileNameBytes = 255 - TemporaryName::addedBytes;

    // The calls that put a finished file that is to keep what it finds in place: a rename that
    // never replaces (renameat2 with RENAME_NOREPLACE), a hard link, and a plain rename. Each
    // returns 0, or -1 with errno set. Tests put in calls that fail as some file systems' do.
    struct Placing {
        int (*renameNoReplace)(const char* from, const char* to);
        int (*link)(const char* from, const char* to);
        int (*rename)(const char* from, const char* to);
        static Placing system();
    };

    // Creates the empty temporary file (hidden, unique) beside `finalPath`, with the permissions
    // the user's umask leaves of read and write for all (as any new file of the user's); throws
    // MediaError when the folder cannot take it.
    explicit PendingFile(QString finalPath, Existing existing = Existing::replace, NextName nextName = {});
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Where to write.
    const QString& path() const { return m_path; }
    // Where the file appears; after commit(), where it did.
    const QString& finalPath() const { return m_finalPath; }
    // Writes `bytes` to the temporary file, whole (a short write is a failure). Throws MediaError
    // with the system's cause (a full disk, an I/O error).
    void write(const QByteArray& bytes) const;
    // Renames the written file onto the final path in one step. A file there is replaced, or,
    // when it is to be kept, stays as it is: the written file then goes under the name that
    // `nextName` gives (and the next, while those are taken too); without one, commit throws
    // MediaError with code -EEXIST (and the written file goes with this object). Where the file
    // system can neither rename without replacing nor link (some FUSE mounts), a free name is
    // taken by a plain rename; when even that fails, the finished file is kept under its
    // temporary name, which finalPath() then gives, rather than lost, and marked as kept
    // (TemporaryName::keptMark) so that no later sweep takes it for a killed writer's leftover.
    // Throws MediaError.
    void commit();
    // Whether commit() left the finished file under its temporary name.
    bool keptUnderTemporaryName() const { return m_kept; }
    // The calls commit() places a file that is to be kept with.
    void setPlacing(Placing placing) { m_placing = placing; }

    // Removes from `folder` the temporary files that writers of files named `prefix` + … +
    // `suffix` left behind when their process was killed mid-write. Only regular files of the
    // temporary naming pattern go, and of those only the ones no writer of this process holds
    // and that were last changed before this process started, so a writer that is still busy,
    // here or in another running instance, keeps its file; a finished file kept under its
    // temporary name, known by its mark, stays too, whichever process made it. A mark whose file
    // is gone goes. Files that cannot be removed stay.
    static void removeStale(const QString& folder, const QString& prefix, const QString& suffix);

private:
    // Takes the temporary file off the list of this process's unfinished ones.
    void unlist() const;

    QString m_finalPath;
    Existing m_existing;
    NextName m_nextName;
    QString m_path;
    Placing m_placing = Placing::system();
    bool m_committed = false;
    bool m_kept = false;
};
