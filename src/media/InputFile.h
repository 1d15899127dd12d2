#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <QString>
#include <memory>

// A media file opened for reading (demuxing). The path is always read as a local file: FFmpeg's
// other protocols are not allowed, so a path never acts as a URL.
class InputFile {
public:
    // How opening learns what the streams hold: `full` decodes the first pictures (among other
    // things for their pixel format, which comparing streams for joining needs); `quick` decodes
    // none where the container's headers tell the picture sizes, for a reader that decodes the
    // pictures it needs itself (the decoder then tells their pixel format).
    enum class Probe { full, quick };

    // Opens the file and reads its stream information; throws MediaError when it is no media
    // file FFmpeg can read.
    explicit InputFile(const QString& path, Probe probe = Probe::full);

    AVFormatContext* context() const { return m_context.get(); }
    AVStream* stream(int index) const { return m_context->streams[index]; }
    // The index of the best stream of `type`, or -1 when the file has none.
    int bestStream(AVMediaType type) const;
    // Length in seconds from the container (or, failing that, its longest stream); NaN when
    // the file does not tell.
    double durationSeconds() const;
    // The container's start time in seconds: the origin of every stream's timeline.
    double startSeconds() const;
    // Reads the next packet of a stream that is not discarded; false at the end of the file or
    // where the file can be read no further.
    bool read(AVPacket* packet);
    // Moves to the last key frame of `streamIndex` at or before `timestamp` (that stream's time
    // base).
    void seek(int streamIndex, int64_t timestamp);

private:
    void open(const QString& path);

    struct Close {
        void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
    };
    std::unique_ptr<AVFormatContext, Close> m_context;
};
