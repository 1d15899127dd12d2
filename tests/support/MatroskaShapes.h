#pragma once

#include <QByteArray>
#include <QList>
#include <cstdint>

// Matroska bytes for tests, benchmarks and fuzzing seeds: EBML elements written by hand, and the
// shapes a damaged or crafted end of a recording takes, appended to a real recording's bytes.
class MatroskaShapes {
public:
    MatroskaShapes() = delete;

    // An element with its size in the fewest bytes.
    static QByteArray element(uint32_t id, const QByteArray& content);
    // An element's ID with a size of all ones: its content runs to where the next element of
    // its level or a higher one begins.
    static QByteArray unknownSize(uint32_t id);
    // An unsigned integer element in eight bytes.
    static QByteArray unsignedElement(uint32_t id, uint64_t value);
    // A SimpleBlock of `track`, `relative` ticks after its cluster's time, a key frame holding
    // `frame`.
    static QByteArray simpleBlock(
        uint64_t track, int16_t relative, const QByteArray& frame = QByteArray(1, 'x'));
    // A Cluster of its Timestamp `time` and `content`, its size told, or unknown.
    static QByteArray cluster(uint64_t time, const QByteArray& content, bool sized = true);

    // A Matroska file written live (no length, no cues, clusters of unknown size) of `bytes` or
    // a little more: a 1080p H.264 track 1 whose blocks hold one byte each, a millisecond apart,
    // in clusters of a thousand, and a subtitle track 2 with one event at its end (500 ms long).
    static QByteArray liveRecording(int64_t bytes);

    // `bytes` of Voids, each holding a Cluster of unknown size with a Timestamp, and with
    // `withBlocks` an empty SimpleBlock of `track` (one the file does not list): a demuxer passes
    // over them, a search that takes every Cluster's ID for a cluster reads each to the file's end.
    static QByteArray voidChain(int64_t bytes, bool withBlocks, uint64_t track = 99);

    // `bytes` of Cluster IDs 10 bytes apart, each of unknown size with a Void first that holds the
    // IDs after it and ends 8 KiB before the end, at a Void that ends with an empty one where the
    // bytes end: one cluster a demuxer reads to the end and passes over, and clusters a search
    // tries, each of whose next two children lies far from it.
    static QByteArray clustersWithFarChildren(int64_t bytes);

    // The Matroska file `file` with `bytes` of empty Voids first in its Tracks element: elements a
    // reader of the track list steps over, as many as the bytes can hold.
    static QByteArray voidsInTracks(QByteArray file, int64_t bytes);

    // `size` bytes of garbage, the same each time: what a damaged disk leaves after a recording.
    static QByteArray garbage(qsizetype size);

    // The Matroska file `file` with every cluster's size written as unknown, in as many bytes, as a
    // browser's MediaRecorder leaves them.
    static QByteArray unknownClusterSizes(QByteArray file);
    // The file with its last cluster's size made as large as its size's bytes can tell (but not
    // unknown): a cluster that claims more bytes than the file has.
    static QByteArray lastClusterClaimingMore(QByteArray file);
    // Where each top-level element of the segment begins, with its ID.
    struct Element {
        uint32_t id = 0;
        qsizetype at = 0;
        qsizetype sizeAt = 0;
        int sizeLength = 0;
    };
    static QList<Element> topLevel(const QByteArray& file);
};
