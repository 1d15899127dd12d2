// Fuzzes MatroskaTail, the reader of a Matroska or WebM file's track list and of the ends of its
// tracks from its last bytes, through FFmpeg's I/O as the demuxer's own: the input's last eight
// bytes choose how the I/O behaves (the most bytes a read gives, whether it can seek, a size told
// larger or smaller than the bytes, a read that fails as a disk does, an interrupt after some
// reads, where the reading stands) and the sizes the reader works in, the rest is the file.
//
// The reader works in small sizes here (a first window of 64 to 512 bytes, pieces of 1 KiB looked
// through, a quarter of that read at a time for the headers outside them, and 4 KiB searched or
// the whole file), so that the inputs, at most 64 KiB, cross several windows and pieces as a
// recording's end crosses the app's: the windows' hand-over is fuzzed through the bytes
// themselves. At the end of a run the target says how many searches crossed two windows or more
// (`summary:` on standard error).
//
// Promises checked: the track list holds at most MAX_TRACKS and takes at most its steps; a search
// throws nothing but MediaError, puts the reading back where it stood, tells ends only of the
// tracks asked about, takes at most its steps, searches windows that double, looks through no
// byte twice nor beyond the bytes searched; and each reading reads from the I/O a small multiple
// of the file's bytes at most.
#include "media/av/MediaError.h"
#include "media/read/MatroskaTail.h"
#include "support/MemoryIo.h"
#include "support/Promise.h"

#include <QByteArray>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {
// The I/O's behaviour and the reader's sizes, from the input's last bytes.
struct Layout {
    QByteArray file;
    MemoryIo::Options options;
    MatroskaTail::Sizes sizes;
    int64_t startAt = 0; // where the reading stands before the reader is called
    int64_t frameTicks = 0;
};

// The searched span of the small searches: the steps they may take (half as many) are then a few
// thousand, which an input reaches.
constexpr int64_t SMALL_SEARCH = 4 << 10;

Layout layoutOf(const uint8_t* data, size_t size)
{
    Layout layout;
    layout.sizes.firstWindow = 64;
    layout.sizes.searched = 1 << 20; // beyond any input
    layout.sizes.piece = 1 << 10;
    layout.sizes.nearPiece = 1 << 8;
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
    // The sizes: the first window of 64 to 512 bytes; a small search or the whole file.
    layout.sizes.firstWindow = int64_t(64) << ((flags >> 5) & 3);
    if (flags & 128)
        layout.sizes.searched = SMALL_SEARCH;
    layout.frameTicks = trailer[7];
    return layout;
}

// The most windows a search of `span` bytes takes: each after the first doubles the span searched.
int mostWindows(int64_t span, int64_t firstWindow)
{
    int windows = 1;
    for (int64_t searched = firstWindow; searched < span; searched *= 2)
        ++windows;
    return windows;
}

// How many searches crossed two windows or more, said at the end of a run.
struct Tally {
    int64_t searches = 0;
    int64_t crossing = 0;
    Tally() = default;
    Tally(const Tally&) = delete;
    Tally& operator=(const Tally&) = delete;
    ~Tally()
    {
        if (searches == 0)
            return;
        std::fprintf(stderr, "summary: %lld of %lld searches crossed two windows or more\n",
            static_cast<long long>(crossing), static_cast<long long>(searches));
    }
};
Tally tally;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Layout layout = layoutOf(data, size);
    const MatroskaTail::Sizes& sizes = layout.sizes;
    const auto fileSize = static_cast<int64_t>(layout.file.size());
    // The bytes the reader sees: the file's, cut where its size is told smaller.
    const int64_t seen
        = layout.options.claimedSize >= 0 ? std::min(fileSize, layout.options.claimedSize) : fileSize;
    MemoryIo memory(layout.file, layout.options);
    AVIOContext* io = memory.io();
    avio_seek(io, layout.startAt, SEEK_SET);
    const bool steady = layout.options.failAt < 0 && layout.options.stopAfterReads < 0;

    int64_t before = avio_tell(io);
    int64_t givenBefore = memory.bytesGiven();
    MatroskaTail::Work listing;
    const QList<MatroskaTail::Track> tracks = MatroskaTail::tracks(io, &listing, sizes);
    Promise::check(tracks.size() <= MatroskaTail::MAX_TRACKS, "the track list holds at most MAX_TRACKS");
    // The Segment's header is read past the cap.
    Promise::check(listing.steps <= sizes.maxSteps() + 1, "the track list takes at most its steps");
    Promise::check(!steady || !layout.options.seekable || avio_tell(io) == before,
        "reading the track list puts the reading back");
    // Its elements follow one another forward: each near piece holds new bytes but for a header's.
    Promise::check(memory.bytesGiven() - givenBefore <= seen + seen / 16 + sizes.nearPiece,
        "the track list reads each byte once");

    QHash<uint64_t, int64_t> frameTicks;
    for (const MatroskaTail::Track& track : tracks)
        frameTicks.insert(track.number, layout.frameTicks);
    if (frameTicks.isEmpty())
        frameTicks = { { 1, layout.frameTicks }, { 2, 0 } };

    before = avio_tell(io);
    givenBefore = memory.bytesGiven();
    MatroskaTail::Work work;
    try {
        const std::optional<QHash<uint64_t, int64_t>> ends
            = MatroskaTail::lastEnds(io, frameTicks, &work, sizes);
        Promise::check(avio_tell(io) == before || !steady, "a search puts the reading back");
        if (ends) {
            for (auto end = ends->cbegin(); end != ends->cend(); ++end)
                Promise::check(frameTicks.contains(end.key()), "ends only of the tracks asked about");
        }
    } catch (const MediaError&) {
        Promise::check(!steady, "a search fails only where the I/O does");
    }
    ++tally.searches;
    tally.crossing += work.windows >= 2 ? 1 : 0;
    // A cluster tried reads its header and three children before the search sees the cap.
    Promise::check(work.steps <= sizes.maxSteps() + 5, "a search takes at most its steps");
    // The windows go back from the end the size tells; the bytes there are those the file has.
    const int64_t told = layout.options.claimedSize >= 0 ? layout.options.claimedSize : fileSize;
    Promise::check(
        work.windows <= mostWindows(std::min(told, sizes.searched), sizes.firstWindow), "the windows double");
    const int64_t searched = std::min(seen, sizes.searched);
    Promise::check(work.scanned <= searched, "no byte looked through twice, none beyond those searched");
    // A cluster tried takes four steps at most, and the IDs tried are four bytes apart at least; the
    // elements of the clusters read take two bytes each at least, and a few more steps end each.
    Promise::check(
        work.steps <= 2 * searched + 8 * work.windows, "a search takes steps in proportion to its bytes");
    // A window reads its bytes to look through and those of the clusters in it, once each, and a
    // near piece past them; a cluster tried reads its few headers alone (24 bytes for the two of
    // them past the piece, which tried clusters 9 bytes apart can place there).
    const int64_t given = memory.bytesGiven() - givenBefore;
    Promise::check(given <= 4 * searched + work.windows * (sizes.piece + 3 + sizes.nearPiece + 48),
        "a search reads a small multiple of the bytes searched");
    return 0;
}
