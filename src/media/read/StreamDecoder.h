#pragma once

#include "media/av/AvPtr.h"
#include "media/read/InputFile.h"
#include "media/read/RawPictures.h"

#include <QSize>
#include <QString>
#include <optional>

// Decodes one stream of a media file: the best video or audio stream, read through its own
// demuxer (the file's other streams are skipped unread).
class StreamDecoder {
public:
    // Largest picture area accepted: above it a stream is refused before any frame is decoded.
    static constexpr qint64 maxPixels = 8192LL * 8192LL;

    // The decoder's own threads. Each frame thread decodes a picture of its own, and holds it and
    // the pictures it waits to give out; slice threads share the work on one picture at a time
    // and hold no more pictures than one thread, but speed up only the streams coded for it
    // (VideoHeaders::sliceThreads); elsewhere they decode as one.
    struct Threads {
        // A plain count means frame threads.
        Threads(int count = 1, bool slices = false)
            : count(count)
            , slices(slices)
        {
        }
        int count = 1;
        bool slices = false;
        bool operator==(const Threads&) const = default;
    };

    // Throws MediaError when the file cannot be read, has no stream of `type`, has no decoder
    // for it, or holds pictures larger than maxPixels. `threads`: the decoder's own; `probe` how the
    // file is opened; `damage` what a damaged file does to read(); `control` what the reading
    // answers to (InputFile::Control: once it stops, every call that reads throws
    // Cancellation::Cancelled).
    StreamDecoder(const QString& path, AVMediaType type, Threads threads,
        InputFile::Probe probe = InputFile::Probe::full,
        InputFile::Damage damage = InputFile::Damage::tolerate, InputFile::Control control = {});

    InputFile& input() { return m_input; }
    const AVStream* stream() const { return m_stream; }
    const AVCodecContext* codec() const { return m_codec.get(); }

    // The next frame in presentation order; false at the end of the stream. Packets the decoder
    // rejects as damaged are skipped; a stream of nothing but damage ends with a MediaError. When
    // damage is refused, any damage (in the file, a rejected packet or a frame the decoder marks
    // as damaged) throws InputFile::damaged() instead. A raw stream's decoder gets only the
    // pictures it shows (RawPictures), which its length counts.
    bool read(AVFrame* frame);
    // Moves to the last key frame at or before `seconds` (the first frame for a time before it)
    // and drops what the decoder holds. Containers without an index (MPEG transport and program
    // streams) land on whichever packet comes near the time, and a key frame's place in an index
    // may come before its time on screen; then the reading goes further back (a second, two,
    // four…, or to the stream's start where the demuxer refuses a step) and moves on to the last
    // key frame on screen at or before the time. A raw stream, whose frames are known only by
    // their place, is read again from its last closed key frame at or before the time that
    // measuring its length found (InputFile::rawKeys()), else from its start.
    void seek(double seconds);
    // seek(), then decodes only what the frame on screen at `seconds` needs: until the next seek,
    // frames no other frame refers to are skipped unless they are on screen then (as far as the
    // packets' timing tells), and the input ends right after the frame on screen, so that the
    // decoder gives out what it holds without decoding further. A time past the file's length
    // (or in a file whose length is not known without reading it through, InputFile::toldSeconds(),
    // or in a raw stream) is a plain seek.
    void seekToShow(double seconds);
    // Seconds from the file's start of a frame (its best-effort timestamp; in a raw stream, its
    // place at the stream's rate); NaN when it has none.
    double seconds(const AVFrame* frame) const;

    // Video only: quarter turns clockwise that show the picture upright (from the stream's
    // display matrix; 0 to 3).
    int quarterTurns() const;
    // Video only: the picture's size once turned upright.
    QSize displaySize() const;
    // Video only: the nominal frame rate; 0 when the file does not tell.
    double frameRate() const;

private:
    InputFile m_input;
    AVStream* m_stream = nullptr;
    AvCodecContextPtr m_codec;
    AvPacketPtr m_packet;
    // The key frame a seek found, read before the decoder wants it: the first packet it gets.
    AvPacketPtr m_pending = makePacket();
    bool m_hasPending = false;
    bool m_draining = false;
    // The time seekToShow() aims at.
    std::optional<double> m_shown;
    // A raw stream's frames given out since the reading started at its first, and the length of
    // one; which of its packets are pictures that are shown, told in the order they are read.
    int64_t m_framesOut = 0;
    std::optional<RawPictures> m_rawPictures;
    AVRational m_untimedFrame { 1, 25 };

    // Where a packet lies: its place in the file, else its decoding time.
    struct Place {
        int64_t pos = -1;
        int64_t decoded = AV_NOPTS_VALUE;
        bool before(const Place& other) const;
    };
    // Moves the input to the last key frame at or before `target` (the stream's time base).
    void moveTo(int64_t target);
    // Reads on, from where the input was moved, to the stream's first key frame (not before
    // `from`, when given) and keeps it in m_pending when it is on screen at or before `target`
    // (the stream's time base); false when a packet decoded after `target`, or the end, comes first.
    bool findKeyFrame(int64_t target, std::optional<Place> from = std::nullopt);
    // After the input was moved to `landing`, reads on to find the last key frame on screen at or
    // before `target`, then moves there again and on to that key frame, which m_pending keeps;
    // false when there is none.
    bool findLastKeyFrame(int64_t landing, int64_t target);
    // Before `packet` goes to the decoder while aiming: tells the decoder whether it may skip it,
    // and yields whether it is the frame on screen.
    bool aim(const AVPacket& packet);
};
