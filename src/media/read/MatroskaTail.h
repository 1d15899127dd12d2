#pragma once

extern "C" {
#include <libavformat/avio.h>
}

#include <QList>
#include <QSet>
#include <cstdint>

// The blocks at the end of a Matroska or WebM file, read from its last bytes. A file written live
// (a browser's MediaRecorder, a live recorder, a recording cut off by a crash) tells neither its
// length nor where its clusters are; its last clusters do: the times of its last frames. Reading
// them takes a few reads near the end instead of reading the whole file through. The EBML is read
// here from the bytes themselves: a Cluster (0x1F43B675) with its Timestamp (0xE7), SimpleBlocks
// (0xA3) and BlockGroups (0xA0, with a Block 0xA1 and its BlockDuration 0x9B).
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
    struct Block {
        uint64_t track = 0; // the Matroska track number
        int64_t time = 0; // the cluster's timestamp plus the block's own, in the file's ticks
        int64_t duration = -1; // its BlockDuration in the same ticks; -1 when the block tells none
        int frames = 1; // the frames a laced block holds
    };

    // The whole blocks of the file's last clusters (those of every track in them), read through
    // `io` from the end of the file back to where each of `tracks` found there has 16 blocks: a
    // stream with B-frames shows its last frame from one of its last few blocks, which a cluster
    // boundary may part. `io` is left where it was. A block whose bytes do not all lie in the file
    // (one cut off) is left out. Empty when none of `tracks` has a block in the last 64 MiB, or the
    // file cannot be read there.
    static QList<Block> lastBlocks(AVIOContext* io, const QSet<uint64_t>& tracks);
    // The tracks the file's Tracks element lists, in its order, read through `io` from the start
    // of the file (the segment's elements before the first cluster); `io` is left where it was.
    // Empty when the file has no Tracks element there or it cannot be read.
    static QList<Track> tracks(AVIOContext* io);
};
