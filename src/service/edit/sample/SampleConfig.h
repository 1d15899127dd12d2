#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The sampling worker's fixed settings. Only its constants are used; it is never instantiated.
class SampleConfig {
public:
    SampleConfig() = delete;

    // Frames are scaled so that their longer side is half of this, 224 pixels.
    static constexpr int SAMPLE_PIXEL = 448;
    // The per-project sample folder, and the start and end of every sample file name.
    static inline const QString SAMPLE_DIR = QStringLiteral("_SMPL");
    static inline const QString SAMPLE_FILE_PREFIX = QStringLiteral("SMPL_");
    static inline const QString SAMPLE_FILE_EXT = QStringLiteral(".jpg");
    // Sample positions by length class of a video, as decimal fractions of its duration. A key
    // names the upper bound of its class in seconds; "480s" also takes every longer video.
    static inline const QHash<QString, QStringList> SAMPLE_VIDEO_POS {
        { QStringLiteral("5s"), { QStringLiteral("0.12") } },
        { QStringLiteral("15s"), { QStringLiteral("0.11") } },
        { QStringLiteral("30s"), { QStringLiteral("0.03") } },
        { QStringLiteral("60s"), { QStringLiteral("0.01") } },
        { QStringLiteral("180s"), { QStringLiteral("0.01") } },
        { QStringLiteral("480s"), { QStringLiteral("0.01") } },
    };
};
