#pragma once

#include "media/write/PendingFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QString>
#include <memory>

// A media file being written (muxed). It is written under a temporary name in its folder and
// appears under its own name only when finish() succeeds; dropped unfinished, it leaves nothing.
class OutputFile {
public:
    // `format` is the muxer's name (ClipFormat::muxer); `existing` and `nextName` say what
    // becomes of a file at `path` when the new one is finished (PendingFile). Throws MediaError.
    OutputFile(const QString& path, const char* format,
        PendingFile::Existing existing = PendingFile::Existing::replace, PendingFile::NextName nextName = {});
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Whether encoders for this file must put their parameter sets out of band.
    bool needsGlobalHeader() const;
    // A stream with an opened encoder's parameters; returns its index.
    int addStream(const AVCodecContext* encoder);
    // A stream for packets copied unchanged from a stream with these parameters; returns its index.
    int addStream(const AVCodecParameters* parameters, AVRational timeBase);
    // Whether packets of streams with these parameters can follow one another in one stream by
    // stream copy: same codec, picture or sound format and out-of-band parameter sets.
    static bool canConcatenate(const AVCodecParameters* a, const AVCodecParameters* b);

    // Writes the header with the muxer's `options` (consumed), after every stream was added.
    void begin(AVDictionary* options);
    // Writes one packet (taking its data) to stream `index`, its timestamps rescaled from
    // `timeBase` to the stream's.
    void write(AVPacket* packet, int index, AVRational timeBase);
    // Writes the trailer, closes the file and renames it into place.
    void finish();
    // Where the file appears; after finish(), where it did.
    const QString& finalPath() const { return m_file.finalPath(); }

private:
    void close();

    PendingFile m_file;
    AVFormatContext* m_context = nullptr;
};
