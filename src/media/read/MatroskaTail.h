#pragma once

extern "C" {
#include <libavformat/avio.h>
}

#include <QHash>
#include <QList>
#include <cstdint>
#include <optional>

// The ends of a Matroska or WebM file's tracks, read from the file's last bytes. A file written
// live (a browser's MediaRecorder, a live recorder, a recording cut off by a crash) tells neither
// its length nor where its clusters are; its last clusters do: the times of its last frames.
// Reading them takes a few reads near the end instead of reading the whole file through.
//
// FFmpeg 5.1's demuxer cannot start there: a byte seek moves its reading but keeps its place in
// the element tree and its last good position, so its next resync goes back to that position
// before the seek and it reads the file through from near its start. So the EBML is read here from
// the bytes themselves: a Cluster (0x1F43B675) with its Timestamp (0xE7), SimpleBlocks (0xA3) and
// BlockGroups (0xA0, with a Block 0xA1 and its BlockDuration 0x9B).
//
// The bytes may be anything (a damaged or crafted end), so the work is bounded by construction:
// the end is searched in windows that double back from it, each read forward once, ending where a
// later window's first cluster begins; a cluster's bytes are gone through once, and an ID found
// inside bytes already gone through is never taken for a cluster; at most MAX_STEPS elements are
// read, also in the track list; a cluster only tried reads its few headers alone, wherever its
// children claim to lie, so the bytes read stay a few times those searched; what is kept is one
// end and a count a track. Every time is added with its overflow checked.
class MatroskaTail {
public:
    MatroskaTail() = delete;

    // A track as the file's Tracks element lists it: its number, which the blocks name, and its
    // kind (TrackType: 1 video, 2 audio, 0x11 subtitles…). FFmpeg 5.1 keeps no track number (its
    // streams' ids stay 0): its streams are the tracks of the kinds it reads, in the same order.
    struct Track {
        uint64_t number = 0;
        uint64_t type = 0;
    };

    // How far from the end the last clusters are looked for; beyond it the file is read through.
    static constexpr int64_t SEARCHED = 64LL << 20;
    // The blocks of each track read from the end, at least: a stream with B-frames shows its last
    // frame from one of its last blocks, as many back as its decoder may reorder (16 in H.264 and
    // HEVC), which a cluster boundary may part.
    static constexpr int BLOCKS_PER_TRACK = 16;
    // The most elements read (headers, and clusters tried) in one search, or in one reading of the
    // track list: more than the searched bytes of the smallest elements hold.
    static constexpr int64_t MAX_STEPS = SEARCHED / 2;
    // The most tracks tracks() lists; a file with more is read through.
    static constexpr int MAX_TRACKS = 128;

    // The sizes the reading works in. The app keeps these; a fuzz target sets them small, so that
    // its small inputs cross several windows and pieces as a recording's end does.
    struct Sizes {
        // The first window searched back from the end; each next one doubles the span searched.
        int64_t firstWindow = 64 << 10;
        // How far from the end the last clusters are looked for (SEARCHED); the most steps are half
        // as many.
        int64_t searched = SEARCHED;
        // The bytes looked through at a time for a cluster's ID.
        int piece = 64 << 10;
        // The bytes read at a time for the headers of elements that follow one another outside that
        // piece (a cluster's blocks, the track list).
        int nearPiece = 4096;
        int64_t maxSteps() const { return searched / 2; }
    };

    // What a reading did: the elements it read, the bytes it looked through for a cluster and the
    // windows it searched.
    struct Work {
        int64_t steps = 0;
        int64_t scanned = 0;
        int windows = 0;
    };

    // For each track of `frameTicks` that has a block in the file's last clusters: the latest end
    // among its blocks there (the cluster's timestamp plus the block's own, plus its BlockDuration,
    // else its frames times the track's `frameTicks`, the length of one frame), in the file's
    // ticks. Read through `io` from the end back until each track found has BLOCKS_PER_TRACK
    // blocks, `sizes.searched` bytes at most; `io` is left where it was. A block whose bytes do not
    // all lie in the file (one cut off) is left out; bytes no element can be (zeros after a power
    // loss, garbage) end a cluster, whose whole blocks before them count.
    //
    // None when no track of `frameTicks` has a block there, the search took `sizes.maxSteps()`,
    // `io` cannot seek, or a time of a block is one no file holds (beyond 64 bits): the file is
    // then read through. Throws MediaError when `io` fails to read (its error, e.g. AVERROR(EIO) or
    // AVERROR_EXIT when its interrupt callback stopped it). `work`, when given, tells what was done.
    static std::optional<QHash<uint64_t, int64_t>> lastEnds(
        AVIOContext* io, const QHash<uint64_t, int64_t>& frameTicks, Work* work, const Sizes& sizes);
    // The same in the app's sizes.
    static std::optional<QHash<uint64_t, int64_t>> lastEnds(
        AVIOContext* io, const QHash<uint64_t, int64_t>& frameTicks, Work* work = nullptr);
    // The tracks the file's Tracks element lists, in its order, read through `io` from the start
    // of the file (the segment's elements before the first cluster); `io` is left where it was.
    // Empty when the file has no Tracks element there, it lists more than MAX_TRACKS, reading it
    // takes `sizes.maxSteps()` elements, or it cannot be read (no error is thrown: the file is then
    // read through). `work`, when given, tells what was done.
    static QList<Track> tracks(AVIOContext* io, Work* work, const Sizes& sizes);
    // The same in the app's sizes.
    static QList<Track> tracks(AVIOContext* io, Work* work = nullptr);
};
