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
};
