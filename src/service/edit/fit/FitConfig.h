#pragma once

#include "media/write/ClipFormat.h"

#include <QString>
#include <array>

// The fitting worker's fixed settings. Only its constants are used; it is never instantiated.
class FitConfig {
public:
    FitConfig() = delete;

    // Width and height of every fitted clip's frame: the shared clip format's.
    static constexpr std::array<int, 2> FIT_RECT { ClipFormat::width, ClipFormat::height };
    // The per-project fit folder, and the start and end of every clip file name.
    static inline const QString FIT_DIR = QStringLiteral("_FIT");
    static inline const QString FIT_FILE_PREFIX = QStringLiteral("FIT_");
    static inline const QString FIT_FILE_EXT = QStringLiteral(".mov");
};
