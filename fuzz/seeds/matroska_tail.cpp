// Seeds of the matroska_tail target, each a file followed by the eight bytes of how its I/O
// behaves and the sizes the reader works in (all zeros: whole reads of a file that can seek, and
// the smallest windows over the whole file). Real files: the `ffmpeg` program
// writes short recordings live, as browsers and live recorders do (VP8 and VP9 with Opus in WebM,
// H.264 with B-frames in Matroska), their clusters also rewritten as of unknown size. Hand-made:
// a recording of one-byte blocks with a subtitle at its end, and the ends a damaged or crafted
// file has (chains of Voids holding clusters, times at the edges of 64 bits, a duration past any
// time, zeros and garbage after the last cluster, a cluster claiming more than the file, clusters
// tried whose children lie far off, a block group and a track list of thousands of Voids), the
// I/O's ways: reads of a few bytes, no seeking, a size told larger, a read that fails, an
// interrupt, and the reader's sizes: larger windows, a search of 4 KiB (its steps 2,048).
#include "support/MatroskaShapes.h"
#include "support/SeedFolder.h"

#include <limits>

namespace {
QByteArray withIo(const QByteArray& file, QByteArray trailer = QByteArray(8, '\0'))
{
    return file + trailer;
}

} // namespace

void makeSeeds(SeedFolder& seeds)
{
    using S = MatroskaShapes;
    const QStringList source { "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=30:duration=2" };
    seeds.run("ffmpeg",
        source
            + QStringList { "-c:v", "libvpx", "-b:v", "200k", "-deadline", "realtime", "-live", "1", "-f",
                "webm", seeds.scratch("vp8.webm") });
    seeds.run("ffmpeg",
        source
            + QStringList { "-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:v", "libvpx-vp9",
                "-b:v", "200k", "-deadline", "realtime", "-c:a", "libopus", "-live", "1", "-f", "webm",
                seeds.scratch("vp9.webm") });
    seeds.run("ffmpeg",
        source
            + QStringList { "-c:v", "libx264", "-bf", "3", "-g", "30", "-live", "1", "-f", "matroska",
                seeds.scratch("h264.mkv") });
    const QByteArray vp8 = seeds.scratchBytes("vp8.webm");
    const QByteArray browser = S::unknownClusterSizes(vp8);
    seeds.add("vp8-live.webm", withIo(vp8));
    seeds.add("vp8-browser.webm", withIo(browser));
    seeds.add("vp9-opus-live.webm", withIo(seeds.scratchBytes("vp9.webm")));
    seeds.add("h264-b-frames-live.mkv", withIo(seeds.scratchBytes("h264.mkv")));
    seeds.add("h264-b-frames-browser.mkv", withIo(S::unknownClusterSizes(seeds.scratchBytes("h264.mkv"))));
    const QByteArray recording = S::liveRecording(20000);
    seeds.add("one-byte-blocks-subtitle-at-end.mkv", withIo(recording));

    const auto oneBlockAt
        = [](uint64_t time, int16_t relative) { return S::cluster(time, S::simpleBlock(1, relative)); };
    const QByteArray group = S::element(0xA0,
        S::element(0xA1, S::simpleBlock(1, 0).mid(2))
            + S::unsignedElement(0x9B, uint64_t(std::numeric_limits<int64_t>::max())));
    seeds.add("voids-holding-clusters-with-blocks.webm", withIo(vp8 + S::voidChain(32 << 10, true)));
    seeds.add("voids-holding-clusters.webm", withIo(browser + S::voidChain(32 << 10, false)));
    seeds.add("voids-holding-clusters-of-a-listed-track.webm", withIo(vp8 + S::voidChain(8 << 10, true, 1)));
    seeds.add(
        "time-63-bits-and-a-tick.webm", withIo(vp8 + oneBlockAt(std::numeric_limits<int64_t>::max(), 1)));
    seeds.add("time-above-2-63.webm", withIo(vp8 + oneBlockAt((uint64_t(1) << 63) + 1000, 0)));
    seeds.add("time-2-62.webm", withIo(vp8 + oneBlockAt(uint64_t(1) << 62, 0)));
    seeds.add("time-below-zero-relative.webm", withIo(vp8 + oneBlockAt(0, -32768)));
    seeds.add("duration-past-any-time.webm", withIo(vp8 + S::cluster(3000, group)));
    seeds.add("zeros-after-unknown-sizes.webm", withIo(browser + QByteArray(16 << 10, '\0')));
    seeds.add("garbage-after-unknown-sizes.webm", withIo(browser + S::garbage(16 << 10)));
    seeds.add("cluster-claiming-more.webm", withIo(S::lastClusterClaimingMore(vp8)));
    seeds.add("cluster-ids-only.mkv", withIo(QByteArray::fromHex("1F43B675").repeated(4096)));
    seeds.add("cluster-ids-and-voids.mkv", withIo(QByteArray::fromHex("1F43B67581EC8880").repeated(2048)));
    seeds.add("clusters-with-far-children.webm", withIo(vp8 + S::clustersWithFarChildren(32 << 10)));
    seeds.add("block-group-of-voids.webm",
        withIo(vp8 + S::cluster(13000, S::element(0xA0, S::element(0xEC, {}).repeated(4096)))));
    // In a search of 4 KiB (2,048 steps), a block group of 1,300 Voids before 1,400 bytes of
    // clusters tried 7 bytes apart, four steps each: the cap comes inside the group.
    seeds.add("block-group-reaching-the-cap.webm",
        withIo(vp8 + S::cluster(13000, S::element(0xA0, S::element(0xEC, {}).repeated(1300)))
                + QByteArray::fromHex("1F43B675ECBF84").repeated(200),
            QByteArray::fromHex("0080000000000000")));
    const QByteArray voidsInTracks = S::voidsInTracks(S::liveRecording(20000), 16 << 10);
    seeds.add("track-list-of-voids.mkv", withIo(voidsInTracks));
    seeds.add("track-list-of-voids-small-search.mkv",
        withIo(voidsInTracks, QByteArray::fromHex("0080000000000000")));

    // The I/O's ways, over the browser's recording.
    seeds.add("reads-of-7-bytes.webm", withIo(browser, QByteArray::fromHex("0700000000000000")));
    seeds.add("no-seeking.webm", withIo(browser, QByteArray::fromHex("0001000000000000")));
    seeds.add("size-told-larger.webm", withIo(browser, QByteArray::fromHex("0002400000000000")));
    seeds.add("size-told-smaller.webm", withIo(browser, QByteArray::fromHex("0002FF0000000000")));
    seeds.add("read-fails-near-end.webm", withIo(browser, QByteArray::fromHex("0004000010000000")));
    seeds.add("interrupted.webm", withIo(browser, QByteArray::fromHex("0008000000000300")));
    seeds.add("reading-stands-inside.webm", withIo(browser, QByteArray::fromHex("05100000000000C0")));

    // The sizes: the largest first window; a search of 4 KiB, over a live recording's end and over
    // one that holds no cluster (its steps reach their cap).
    seeds.add("first-window-512.webm", withIo(vp8, QByteArray::fromHex("0060000000000000")));
    seeds.add("small-search.mkv", withIo(recording, QByteArray::fromHex("0080000000000000")));
    seeds.add("small-search-cluster-ids.mkv",
        withIo(QByteArray::fromHex("1F43B675").repeated(4096), QByteArray::fromHex("0080000000000000")));
}
