#pragma once

#include "media/av/MediaError.h"
#include "media/read/RawPictures.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include <QHash>
#include <QList>
#include <QString>
#include <mutex>
#include <optional>

// The lengths of media files that had to be measured by reading them (a raw video stream counted
// through, a recording whose header tells none read to its end), kept for the run, so that each
// file is read through once: every later reader of the same file (the same path, size and
// modification time) takes its length from here. What a measurement failed with is kept as well;
// a file that changes is measured anew. The app's owner keeps one, with the media pool; readers
// are handed it (InputFile::Control). Used from any thread.
class MeasuredLengths {
public:
    // A file as it is now, and which of its streams a length covers (a kind, or all of them).
    struct Key {
        QString path; // absolute
        qint64 size = -1;
        qint64 modified = 0; // milliseconds since the epoch
        AVMediaType streams = AVMEDIA_TYPE_UNKNOWN;
        bool operator==(const Key&) const = default;
    };
    // The key of the file at `path` as it is now; none when it cannot be looked at.
    static std::optional<Key> keyOf(const QString& path, AVMediaType streams);

    // What a measurement gave: a length in seconds, or the error it ended with; for a raw stream,
    // also the closed key frames it found, where a later reader may start reading.
    struct Length {
        double seconds = 0.0;
        std::optional<MediaError> error;
        QList<RawPictures::Key> keys {};
    };
    std::optional<Length> find(const Key& key) const;
    void remember(const Key& key, const Length& length);
    // How many lengths are kept.
    qsizetype size() const;

private:
    mutable std::mutex m_mutex;
    // By path: one length for each kind of stream measured, of the file as it was then.
    QHash<QString, QList<std::pair<Key, Length>>> m_lengths;
};
