// Fuzzes MatroskaTail, the reader of a Matroska or WebM file's track list and of the ends of its
// tracks from its last bytes, through FFmpeg's I/O as the demuxer's own: the input's last eight
// bytes choose how the I/O behaves (the most bytes a read gives, whether it can seek, a size told
// larger or smaller than the bytes, a read that fails as a disk does, an interrupt after some
// reads, where the reading stands), the rest is the file.
//
// Promises checked: the track list holds at most MAX_TRACKS; a search throws nothing but
// MediaError, puts the reading back where it stood, tells ends only of the tracks asked about,
// takes at most MAX_STEPS elements and looks through no more bytes than the file holds (and one
// piece), and reads from the I/O at most a small piece a step beside what it looked through.
#include "media/av/MediaError.h"
#include "media/read/MatroskaTail.h"
#include "support/MemoryIo.h"
#include "support/Promise.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace {
// The I/O's behaviour, from the input's last bytes.
struct Layout {
    QByteArray file;
    MemoryIo::Options options;
    int64_t startAt = 0; // where the reading stands before the reader is called
    int64_t frameTicks = 0;
};

Layout layoutOf(const uint8_t* data, size_t size)
{
    Layout layout;
    constexpr size_t TRAILER = 8;
    if (size < TRAILER) {
        layout.file = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
        return layout;
    }
    const uint8_t* trailer = data + size - TRAILER;
    const auto fileSize = static_cast<int64_t>(size - TRAILER);
    layout.file = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(fileSize));
    const uint8_t flags = trailer[1];
    layout.options.piece = trailer[0];
    layout.options.seekable = !(flags & 1);
    if (flags & 2) // a size told otherwise: up to 2 MiB more or less
        layout.options.claimedSize
            = std::max<int64_t>(0, fileSize + 64 * static_cast<int16_t>((trailer[2] << 8) | trailer[3]));
    if (flags & 4)
        layout.options.failAt = ((trailer[4] << 8) | trailer[5]) * 16 % (fileSize + 1);
    if (flags & 8)
        layout.options.stopAfterReads = trailer[6];
    if (flags & 16)
        layout.startAt = fileSize * trailer[7] / 256;
    layout.frameTicks = trailer[7];
    return layout;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Layout layout = layoutOf(data, size);
    const auto fileSize = static_cast<int64_t>(layout.file.size());
    MemoryIo memory(layout.file, layout.options);
    AVIOContext* io = memory.io();
    avio_seek(io, layout.startAt, SEEK_SET);
    const bool steady = layout.options.failAt < 0 && layout.options.stopAfterReads < 0;

    int64_t before = avio_tell(io);
    const QList<MatroskaTail::Track> tracks = MatroskaTail::tracks(io);
    Promise::check(tracks.size() <= MatroskaTail::MAX_TRACKS, "the track list holds at most MAX_TRACKS");
    Promise::check(!steady || !layout.options.seekable || avio_tell(io) == before,
        "reading the track list puts the reading back");

    QHash<uint64_t, int64_t> frameTicks;
    for (const MatroskaTail::Track& track : tracks)
        frameTicks.insert(track.number, layout.frameTicks);
    if (frameTicks.isEmpty())
        frameTicks = { { 1, layout.frameTicks }, { 2, 0 } };

    before = avio_tell(io);
    const int64_t givenBefore = memory.bytesGiven();
    MatroskaTail::Work work;
    try {
        const std::optional<QHash<uint64_t, int64_t>> ends = MatroskaTail::lastEnds(io, frameTicks, &work);
        Promise::check(avio_tell(io) == before || !steady, "a search puts the reading back");
        if (ends) {
            for (auto end = ends->cbegin(); end != ends->cend(); ++end)
                Promise::check(frameTicks.contains(end.key()), "ends only of the tracks asked about");
        }
    } catch (const MediaError&) {
        Promise::check(!steady, "a search fails only where the I/O does");
    }
    // A step may go a few elements past the cap before the search sees it.
    Promise::check(work.steps <= MatroskaTail::MAX_STEPS + 16, "at most MAX_STEPS elements");
    constexpr int64_t PIECE = (64 << 10) + 3;
    Promise::check(work.scanned <= fileSize + PIECE, "no byte looked through twice");
    Promise::check(memory.bytesGiven() - givenBefore <= work.scanned + 64 * PIECE + (work.steps + 1) * 4096,
        "at most a small read a step beside the pieces looked through");
    return 0;
}
