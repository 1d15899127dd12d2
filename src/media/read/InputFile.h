#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include "media/av/MediaError.h"
#include "media/read/MeasuredLengths.h"
#include "media/read/ReadControl.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

// A media file opened for reading (demuxing). The path is always read as a local file: FFmpeg's
// other protocols are not allowed, so a path never acts as a URL. Only that one file is read:
// it must be a media file (a container such as MP4/MOV, Matroska/WebM, AVI, MPEG-TS/PS, FLV, Ogg,
// or a raw video stream), never a manifest, playlist, concatenation script or image sequence
// that names other files, and the demuxer may open no further file.
class InputFile {
public:
    // How opening learns what the streams hold: `full` decodes the first pictures (among other
    // things for their pixel format, which comparing streams for joining needs); `quick` decodes
    // none where the container's headers tell the picture sizes, for a reader that decodes the
    // pictures it needs itself (the decoder then tells their pixel format).
    enum class Probe { full, quick };
    // What read() makes of a file that cannot be read whole: a read error, a packet the demuxer
    // marks as damaged, or an end that comes before the data the file's own index lists (a file
    // cut short). `tolerate` ends the file there, so what was read before stays usable (a
    // damaged source still gives the pictures it has); `refuse` throws MediaError, code -1 (a
    // clip copied into a movie must be whole).
    enum class Damage { tolerate, refuse };
    // What the reading answers to besides the file (ReadControl).
    using Control = ReadControl;

    // Opens the file and reads its stream information; throws MediaError when it is no regular
    // file (SourceFile), no media file FFmpeg can read, or of another kind than a movie ("open
    // <path>: not a movie: <kind>", e.g. "Apple HTTP Live Streaming"). With `only` given, the
    // streams of other kinds that the headers list are discarded before anything is read, so that
    // reading the stream information neither reads nor holds their packets (a reader of the sound
    // alone would otherwise keep seconds of pictures buffered). Throws Cancellation::Cancelled
    // once `control` stops it.
    explicit InputFile(const QString& path, Probe probe = Probe::full, Damage damage = Damage::tolerate,
        AVMediaType only = AVMEDIA_TYPE_UNKNOWN, Control control = {});

    AVFormatContext* context() const { return m_context.get(); }
    AVStream* stream(int index) const { return m_context->streams[index]; }
    const QString& path() const { return m_path; }
    Damage damage() const { return m_damage; }
    // The index of the best stream of `type`, or -1 when the file has none. A picture attached
    // to the file (the cover art of a song) is no video stream.
    int bestStream(AVMediaType type) const;
    // The length in seconds: the container's (or, failing that, its longest stream's), as its
    // header tells it. Where the header tells none (a WebM or Matroska file written live, as a
    // browser records, or cut off; a raw video stream), it is measured from the streams read, once,
    // on the first call, which comes before reading: the end of their last whole frame. A Matroska
    // file's last clusters tell it, read from the file's end without moving the reading; any other
    // file is read through, packet by packet, and read again from its start afterwards (a raw
    // stream is counted: the pictures it shows, RawPictures). A length measured before in the run
    // (the control's lengths) is taken as it is, and one measured here is kept there. Throws
    // MediaError ("find length: …") when not even the streams tell it, and
    // Cancellation::Cancelled when the control stops the reading.
    double durationSeconds();
    // The length as far as it is known without reading the file through: the header's, one
    // measured before in the run, or a Matroska file's from its last clusters; none where only
    // reading the file through would tell it (then durationSeconds() does). Throws as
    // durationSeconds() does for a length whose measuring failed before.
    std::optional<double> toldSeconds();
    // Whether the file's packets carry no time of their own: a raw video stream (H.264, HEVC,
    // MPEG-1/2 or MPEG-4, whose parser at most guesses decoding times). Its frames are timed by
    // their place in it, one frame of untimedRate() each.
    bool untimed() const { return m_untimed; }
    // The rate of an untimed stream's frames: the one its headers tell, else FFmpeg's default for
    // raw streams (the raw demuxers' `framerate` option, 25).
    AVRational untimedRate() const;
    // The container's start time in seconds: the origin of every stream's timeline.
    double startSeconds() const;
    // Reads the next packet of a stream that is not discarded; false at the end of the file, and
    // where the file can be read no further unless damage is refused (see Damage).
    bool read(AVPacket* packet);
    // The error read() throws for damage: MediaError code -1, "read <path>: <reason>".
    MediaError damaged(const QString& reason) const;
    // Moves to the last key frame of `streamIndex` at or before `timestamp` (that stream's time
    // base). Throws MediaError when the demuxer refuses; trySeek() yields false instead.
    void seek(int streamIndex, int64_t timestamp);
    bool trySeek(int streamIndex, int64_t timestamp);
    // Moves back to the file's first packet (by its place in the file: the way back in a raw
    // stream, whose demuxer knows no times), or to the packet that begins at `position`.
    void rewind(int64_t position = 0);
    // A raw stream's closed key frames (RawPictures::Key), as measuring its length found them, here
    // or before in the run (the control's lengths); none while it is not measured.
    const QList<RawPictures::Key>& rawKeys();

private:
    // Opens the file (again); streams not of `m_only`'s kind are discarded.
    void open();
    bool cutShort() const;
    // The header's length; NaN when it tells none.
    double headerSeconds() const;
    // The streams' end from a Matroska file's last cluster; none when it does not tell.
    std::optional<double> tailSeconds();
    // The streams' end, every packet read; reading starts again from the beginning afterwards.
    double readSeconds();
    // Throws Cancellation::Cancelled when the control has stopped the reading.
    void checkStop() const;
    // FFmpeg's interrupt callback: `opaque` is the Control.
    static int interrupted(void* opaque);
    // Measures the length with `measure` (none: it tells none), the stop and what it gives kept
    // apart: a stopped measuring throws Cancellation::Cancelled; a length or an error is kept for
    // the file's later readers.
    std::optional<double> measured(const std::function<std::optional<double>()>& measure);

    QString m_path;
    Damage m_damage;
    AVMediaType m_only;
    // On the heap, so that FFmpeg's callback keeps finding it when the file is moved.
    std::unique_ptr<Control> m_control;
    bool m_untimed = false;
    std::optional<double> m_measured;
    QList<RawPictures::Key> m_rawKeys;
    // The file as it was before measuring began (so that a file that changes meanwhile is
    // measured anew by its next reader); none without the control's lengths.
    std::optional<MeasuredLengths::Key> m_lengthKey;
    struct CloseIo {
        void operator()(AVIOContext* io) const { avio_closep(&io); }
    };
    // The file was opened by open() itself, so closing the demuxer leaves it open.
    struct Close {
        void operator()(AVFormatContext* context) const
        {
            AVIOContext* io = context->pb;
            avformat_close_input(&context);
            avio_closep(&io);
        }
    };
    std::unique_ptr<AVFormatContext, Close> m_context;
};
