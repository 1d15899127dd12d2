// A Matroska or WebM file's length read from its end holds on any bytes there: whatever follows a
// recording (chains of Voids that hold clusters, times at the edge of 64 bits, zeros or garbage
// after a power loss, a cluster that claims more than the file), the search does work in
// proportion to the bytes, keeps one end a track, and the length is the one FFmpeg reads the file
// through to, or an error that names a length no recording has.
#include "media/av/MediaError.h"
#include "media/read/InputFile.h"
#include "media/read/MatroskaTail.h"
#include "support/MatroskaShapes.h"
#include "support/MediaFixtures.h"
#include "support/MemoryIo.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>
#include <optional>

namespace {
constexpr uint32_t BLOCK_GROUP = 0xA0;
constexpr uint32_t BLOCK = 0xA1;
constexpr uint32_t BLOCK_DURATION = 0x9B;
constexpr double SEVEN_DAYS = 7 * 24 * 3600.0;

// The recording the shape is made of: as it was written live, with clusters of unknown size, with
// its last cluster claiming more than the file, or with 64 MiB of Voids first in its track list.
enum class Base { live, browser, claimingMore, voidsInTracks };

// The length FFmpeg's demuxer reads the file through to: the latest end of a packet (its time
// and its duration, else a frame of its stream's rate) from the file's start, reckoned wide
// enough that no time overflows.
std::optional<long double> readThroughLength(const QString& path)
{
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::optional<long double> end;
    if (avformat_find_stream_info(context, nullptr) >= 0) {
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(context, packet) >= 0) {
            const AVStream* stream = context->streams[packet->stream_index];
            const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (time != AV_NOPTS_VALUE && !(packet->flags & AV_PKT_FLAG_CORRUPT)) {
                long double ticks = static_cast<long double>(time);
                if (packet->duration > 0)
                    ticks += static_cast<long double>(packet->duration);
                else if (stream->avg_frame_rate.num > 0)
                    ticks += 1.0L / (av_q2d(stream->avg_frame_rate) * av_q2d(stream->time_base));
                const long double seconds = ticks * av_q2d(stream->time_base);
                end = end ? std::max(*end, seconds) : seconds;
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    const long double start = context->start_time == AV_NOPTS_VALUE
        ? 0.0L
        : static_cast<long double>(context->start_time) / AV_TIME_BASE;
    avformat_close_input(&context);
    if (!end)
        return std::nullopt;
    return *end - start;
}

// The ends the search finds in the file, with what it and the reading of the track list took.
struct Search {
    std::optional<QHash<uint64_t, int64_t>> ends;
    MatroskaTail::Work work;
    int64_t bytesRead = 0;
    bool positionKept = false;
    MatroskaTail::Work listing;
    int64_t listingRead = 0;
};

Search searchFile(const QString& path)
{
    Search search;
    AVIOContext* io = nullptr;
    if (avio_open(&io, QFile::encodeName(path).constData(), AVIO_FLAG_READ) < 0)
        return search;
    QHash<uint64_t, int64_t> frameTicks;
    for (const MatroskaTail::Track& track : MatroskaTail::tracks(io, &search.listing))
        frameTicks.insert(track.number, 33);
    search.listingRead = io->bytes_read;
    const int64_t before = avio_tell(io);
    const int64_t readBefore = io->bytes_read;
    search.ends = MatroskaTail::lastEnds(io, frameTicks, &search.work);
    search.bytesRead = io->bytes_read - readBefore;
    search.positionKept = avio_tell(io) == before;
    avio_closep(&io);
    return search;
}

QByteArray blockGroup(uint64_t track, uint64_t duration)
{
    const QByteArray block = MatroskaShapes::simpleBlock(track, 0).mid(2); // its content
    return MatroskaShapes::element(BLOCK_GROUP,
        MatroskaShapes::element(BLOCK, block) + MatroskaShapes::unsignedElement(BLOCK_DURATION, duration));
}

} // namespace

Q_DECLARE_METATYPE(Base)
Q_DECLARE_METATYPE(MemoryIo::Options)

class TestMatroskaTail : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QByteArray m_live; // a 12 s VP8 WebM written live: clusters of known size, no length, no cues
    QByteArray m_browser; // the same with clusters of unknown size

private slots:
    void initTestCase()
    {
        const QString path = m_dir.filePath("live.webm");
        MediaFixtures::Video video;
        video.size = QSize(320, 48);
        video.seconds = 12.0;
        video.keyInterval = 150;
        video.outputOptions = QStringList { "-c:v", "libvpx", "-b:v", "1M", "-deadline", "realtime",
            "-cpu-used", "8", "-live", "1", "-f", "webm" };
        QVERIFY(MediaFixtures::makeVideo(path, video));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_live = file.readAll();
        m_browser = MatroskaShapes::unknownClusterSizes(m_live);
        QVERIFY(m_browser != m_live);
    }

    void anyEndIsReadInProportionToItsBytes_data()
    {
        QTest::addColumn<Base>("base");
        QTest::addColumn<QByteArray>("appended");
        const auto oneBlockAt = [](uint64_t time, int16_t relative) {
            return MatroskaShapes::cluster(time, MatroskaShapes::simpleBlock(1, relative));
        };
        QTest::newRow("1 MiB of Voids holding clusters with a block of a track not listed")
            << Base::live << MatroskaShapes::voidChain(1 << 20, true);
        QTest::newRow("1 MiB of Voids holding clusters without blocks")
            << Base::live << MatroskaShapes::voidChain(1 << 20, false);
        QTest::newRow("the same after clusters of unknown size")
            << Base::browser << MatroskaShapes::voidChain(1 << 20, true);
        QTest::newRow("a cluster at the last time 63 bits hold, its block a tick later")
            << Base::live << oneBlockAt(std::numeric_limits<int64_t>::max(), 1);
        QTest::newRow("a cluster's time above 2^63")
            << Base::live << oneBlockAt((uint64_t(1) << 63) + 1000, 0);
        QTest::newRow("a cluster's time of 2^62") << Base::live << oneBlockAt(uint64_t(1) << 62, 0);
        QTest::newRow("a block whose duration runs past any time")
            << Base::live
            << MatroskaShapes::cluster(13000, blockGroup(1, std::numeric_limits<int64_t>::max()));
        QTest::newRow("zeros after clusters of unknown size (a power loss)")
            << Base::browser << QByteArray(256 << 10, '\0');
        QTest::newRow("garbage after clusters of unknown size")
            << Base::browser << MatroskaShapes::garbage(256 << 10);
        QTest::newRow("garbage after clusters of known size")
            << Base::live << MatroskaShapes::garbage(256 << 10);
        QTest::newRow("a last cluster claiming more bytes than the file")
            << Base::claimingMore << QByteArray();
        QTest::newRow("1 MiB of cluster IDs 10 bytes apart, each trying children far off")
            << Base::live << MatroskaShapes::clustersWithFarChildren(1 << 20);
        QTest::newRow("a track list of 64 MiB of Voids") << Base::voidsInTracks << QByteArray();
    }
    void anyEndIsReadInProportionToItsBytes()
    {
        QFETCH(Base, base);
        QFETCH(QByteArray, appended);
        QByteArray bytes = (base == Base::browser ? m_browser : m_live) + appended;
        if (base == Base::claimingMore)
            bytes = MatroskaShapes::lastClusterClaimingMore(bytes);
        else if (base == Base::voidsInTracks)
            bytes = MatroskaShapes::voidsInTracks(bytes, 64 << 20);
        const QString path = m_dir.filePath(QStringLiteral("shape.webm"));
        QVERIFY(MediaFixtures::writeFile(path, bytes));

        // The work: a few steps and bytes for each byte of the file at most, whatever they hold.
        const Search search = searchFile(path);
        const int64_t size = bytes.size();
        QVERIFY2(
            search.work.steps <= size / 2 && search.work.scanned <= 2 * size && search.bytesRead <= 4 * size,
            qPrintable(QStringLiteral("%1 steps, %2 bytes scanned, %3 read for %4 bytes")
                           .arg(search.work.steps)
                           .arg(search.work.scanned)
                           .arg(search.bytesRead)
                           .arg(size)));
        QVERIFY(search.positionKept);
        // The track list: the search's cap on steps, each byte read once.
        QVERIFY2(search.listing.steps <= MatroskaTail::MAX_STEPS + 1 && search.listingRead <= 2 * size,
            qPrintable(QStringLiteral("the track list: %1 steps, %2 bytes read")
                           .arg(search.listing.steps)
                           .arg(search.listingRead)));
        // What is kept: one end for the one track listed.
        QVERIFY(!search.ends || (search.ends->size() == 1 && search.ends->contains(1)));

        // The length: what FFmpeg reads the file through to, or an error naming one no
        // recording has.
        const std::optional<long double> expected = readThroughLength(path);
        QVERIFY(expected);
        InputFile input(path, InputFile::Probe::quick);
        if (*expected >= 0 && *expected <= SEVEN_DAYS) {
            const double length = input.durationSeconds();
            QVERIFY2(std::abs(length - static_cast<double>(*expected)) <= 1.0 / 30,
                qPrintable(QStringLiteral("%1 s, not %2 s").arg(length).arg(static_cast<double>(*expected))));
        } else {
            try {
                const double length = input.durationSeconds();
                QFAIL(qPrintable(QStringLiteral("a length of %1 s").arg(length)));
            } catch (const MediaError& error) {
                QVERIFY2(error.description().contains("no recording has")
                        || error.description().contains("past any time"),
                    qPrintable(error.description()));
            }
        }
    }

    // The reading through FFmpeg's I/O: in short pieces or with a size told larger than the file,
    // it finds the same ends; a read that fails is an error, not an end; where it cannot seek,
    // it finds none; its place is put back.
    void readsThroughAnyIo_data()
    {
        QTest::addColumn<MemoryIo::Options>("options");
        QTest::addColumn<QString>("outcome"); // "same", "none" or the error's text
        const auto with = [](auto change) {
            MemoryIo::Options options;
            change(options);
            return options;
        };
        QTest::newRow("whole reads") << MemoryIo::Options {} << "same";
        QTest::newRow("reads of 7 bytes") << with([](auto& o) { o.piece = 7; }) << "same";
        QTest::newRow("a size told 1 MiB larger")
            << with([this](auto& o) { o.claimedSize = m_browser.size() + (1 << 20); }) << "same";
        QTest::newRow("no seeking") << with([](auto& o) { o.seekable = false; }) << "none";
        QTest::newRow("an I/O error near the end")
            << with([this](auto& o) { o.failAt = m_browser.size() - 100; }) << "Input/output error";
        QTest::newRow("stopped by its interrupt")
            << with([](auto& o) { o.stopAfterReads = 0; }) << "Immediate exit requested";
    }
    void readsThroughAnyIo()
    {
        QFETCH(MemoryIo::Options, options);
        QFETCH(QString, outcome);
        const QHash<uint64_t, int64_t> frameTicks { { 1, 33 } };
        MemoryIo whole(m_browser);
        const std::optional<QHash<uint64_t, int64_t>> expected
            = MatroskaTail::lastEnds(whole.io(), frameTicks);
        QVERIFY(expected && expected->value(1) == 12000);

        MemoryIo memory(m_browser, options);
        const int64_t before = avio_tell(memory.io());
        try {
            const std::optional<QHash<uint64_t, int64_t>> ends
                = MatroskaTail::lastEnds(memory.io(), frameTicks);
            if (outcome == "same")
                QCOMPARE(ends, expected);
            else if (outcome == "none")
                QVERIFY(!ends);
            else
                QFAIL("no error");
        } catch (const MediaError& error) {
            QVERIFY2(error.description().contains(outcome), qPrintable(error.description()));
        }
        if (options.seekable && options.failAt < 0 && options.stopAfterReads < 0)
            QCOMPARE(avio_tell(memory.io()), before);
    }
};

QTEST_GUILESS_MAIN(TestMatroskaTail)
#include "TestMatroskaTail.moc"
