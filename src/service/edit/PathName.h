#pragma once

#include <QString>

// File-name rules the media workers share. The extension is the text after the last "." of the
// last path component, unless that "." starts the name (".profile" has none).
class PathName {
public:
    PathName() = delete;

    static QString lastComponent(const QString& path);
    // Without the dot; "" when the name has none.
    static QString extension(const QString& fileName);
    // The name without its last extension and its dot; a name without one stays whole.
    static QString deletingExtension(const QString& fileName);

    // The longest file name, in bytes, that a derived file (a sample, a fitted clip) may have:
    // its temporary name while it is written adds to it, and the file system takes 255.
    static const int maxFileNameBytes;
    // `prefix` + `middle` + `suffix`, where `middle` (text taken from a source's name) gives up
    // its own middle when the whole would be longer than `maxBytes` in UTF-8: its start and end
    // are kept, cut at character boundaries, around "~" + a short digest of the whole `middle`
    // + "~", so that two long names that differ anywhere still differ.
    static QString limited(
        const QString& prefix, const QString& middle, const QString& suffix, int maxBytes = maxFileNameBytes);
};
