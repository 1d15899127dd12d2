#pragma once

#include "media/av/MediaError.h"

#include <QString>
#include <optional>

// The media the user picks is read only from regular files. A named pipe, a device or a folder
// under a media file's name is no media: a pipe in particular would hold the reading thread
// until some writer came along, so such paths are refused before anything opens them. The one
// rule for what a path names, for the media readers and for the door where chosen files come in.
class SourceFile {
public:
    SourceFile() = delete;

    // What `path` names when that is something other than a regular file, links followed:
    // "folder", "named pipe", "socket", "character device", "block device" (or "special file");
    // empty for a regular file and for a path that names nothing. Nothing is opened.
    static QString irregularKind(const QString& path);
    // What opening `path` as a source would fail with ("open <path>: <reason>"); none when it
    // names an existing, readable regular file (or a link to one). Nothing is opened.
    static std::optional<MediaError> problem(const QString& path);
    // Throws problem(), if there is one.
    static void check(const QString& path);
};
