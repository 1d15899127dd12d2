#pragma once

#include "media/write/ClipFormat.h"
#include "media/write/Encoder.h"
#include "media/write/OutputFile.h"

#include <QString>
#include <optional>

// Writes one movie in the clip format (ClipFormat): picture frames, and sound frames when asked
// for. The file appears at its path only when finish() succeeds.
class ClipWriter {
public:
    // `threads` is the picture encoder's own thread count; `frameSize` another picture size than
    // the clip size, for movies joined from clips; `existing` and `nextName` what becomes of a
    // file at `path` (OutputFile). Throws MediaError.
    ClipWriter(const QString& path, ClipFormat::Quality quality, int threads, bool withSound,
        QSize frameSize = ClipFormat::size(), PendingFile::Existing existing = PendingFile::Existing::replace,
        PendingFile::NextName nextName = {});

    // A yuv420p frame of the writer's picture size, pts in clip frames (1/30 s).
    void writePicture(const AVFrame* frame);
    // A sound frame of soundFrameSize() samples (the last may be shorter), pts in samples.
    void writeSound(const AVFrame* frame);
    int soundFrameSize() const;
    // Flushes the encoders, completes the file and renames it into place.
    void finish();
    // Where the file appears; after finish(), where it did.
    const QString& finalPath() const { return m_file.finalPath(); }

private:
    void encode(Encoder& encoder, int stream, const AVFrame* frame);

    OutputFile m_file;
    Encoder m_picture;
    std::optional<Encoder> m_sound;
    int m_pictureStream;
    int m_soundStream = -1;
};
