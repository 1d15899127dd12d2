#pragma once

#include <QString>

// Files that hold personal data (the logs, the settings file with the mobile number and user id)
// are readable and writable by their owner only, whatever the umask or an earlier run left.
class PrivateFile {
public:
    PrivateFile() = delete;

    // Creates an empty owner-only file at `path` (and its folder) when nothing is there, and
    // takes every right but the owner's from an existing one. False when neither worked.
    static bool restrict(const QString& path);
    // Opens `path` for appending, creating it owner-only, and takes every right but the owner's
    // from an existing file. The descriptor, or -1 with errno set.
    static int openForAppend(const QString& path);
};
