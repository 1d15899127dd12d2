#pragma once

#include "library/Cancellation.h"
#include "media/read/InputFile.h"
#include "media/write/PendingFile.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <vector>

// Joins movie clips end to end into one movie without sound (a QuickTime movie of H.264 at the
// clip frame rate, index at the front). Clips are added one by one; those without a picture are
// left out and leave no gap. When every clip's picture already has the movie's format (as the
// fitting worker's clips do), their packets are copied unchanged; any other mix is decoded and
// encoded again. A clip that turns out damaged while it is read (a read error, a damaged packet
// or picture, a file cut short) fails the movie. Work done here is blocking: run it on the media
// pool. A write stops with Cancellation::Cancelled between two pictures once its cancellation is
// cancelled, and leaves no file; every read of a clip stops the same way once the joiner's control
// stops it.
class ClipJoiner {
public:
    struct Clip {
        double seconds; // the file's length; NaN when it does not tell
        bool hasPicture;
    };

    // A joiner whose reading of the clips answers to `control` (InputFile::Control).
    explicit ClipJoiner(InputFile::Control control = {});

    // Opens the clip at `path` and keeps it for the movie when it has a picture. Throws
    // MediaError when the file is no media file.
    Clip add(const QString& path);
    // Whether a clip with a picture was added.
    bool isEmpty() const { return m_clips.empty(); }
    // The stored picture size of the first clip with a picture.
    QSize firstSize() const;

    // Whether the kept clips can be joined by copying their packets into a movie of `size`: one
    // H.264 configuration of that size at the clip frame rate, without reordered frames or a
    // turn to apply.
    bool canCopy(QSize size) const;
    // Writes the movie at `path` from the kept clips' packets, each clip's timestamps following
    // the end of the one before, and yields where it appeared. Throws MediaError (code -1 for a
    // damaged clip); a failed write leaves no file at `path`. The movie appears at `path` only
    // once complete, and never replaces a file there: when one took the name meanwhile, the movie
    // goes under the name `nextName` gives (PendingFile), or without one fails with MediaError
    // code -EEXIST.
    QString copyTo(
        const QString& path, const Cancellation& cancellation = {}, PendingFile::NextName nextName = {});
    // Writes the movie at `path` by decoding every kept clip, fitting its upright picture into
    // `size` and encoding it at the clip frame rate. `threads`: the decoder's and encoder's own.
    // Throws MediaError (code -1 for a damaged clip); a failed write leaves no file at `path`.
    // Like copyTo(), it never replaces a file at `path` and yields where the movie appeared.
    QString encodeTo(const QString& path, QSize size, int threads, const Cancellation& cancellation = {},
        PendingFile::NextName nextName = {}) const;

private:
    struct Kept {
        QString path;
        InputFile file;
        int stream;
    };
    InputFile::Control m_control;
    std::vector<Kept> m_clips;
};
