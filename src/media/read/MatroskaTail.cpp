#include "media/read/MatroskaTail.h"

#include "media/av/MediaError.h"

extern "C" {
#include <libavutil/error.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr uint32_t CLUSTER = 0x1F43B675;
constexpr uint32_t TIMESTAMP = 0xE7;
constexpr uint32_t SIMPLE_BLOCK = 0xA3;
constexpr uint32_t BLOCK_GROUP = 0xA0;
constexpr uint32_t BLOCK = 0xA1;
constexpr uint32_t BLOCK_DURATION = 0x9B;
constexpr uint32_t CRC32 = 0xBF;
constexpr uint32_t VOID = 0xEC;
constexpr uint32_t EBML = 0x1A45DFA3;
constexpr uint32_t SEGMENT = 0x18538067;
constexpr uint32_t TRACKS = 0x1654AE6B;
constexpr uint32_t TRACK_ENTRY = 0xAE;
constexpr uint32_t TRACK_NUMBER = 0xD7;
constexpr uint32_t TRACK_TYPE = 0x83;
// Elements of the segment looked at before its tracks, at most.
constexpr int SEGMENT_ELEMENTS = 64;
// The most bytes an element's header takes: an ID of 4 bytes and a size of 8.
constexpr int HEADER = 12;
// Elements a cluster may hold before its Timestamp (a CRC-32, a Void): bytes that do not start so
// are no cluster.
constexpr int BEFORE_TIMESTAMP = 2;

// Elements of the segment's own level: one of them ends a cluster written without its size.
bool isTopLevel(uint32_t id)
{
    switch (id) {
    case CLUSTER:
    case 0x1C53BB6B: // Cues
    case 0x1254C367: // Tags
    case 0x1043A770: // Chapters
    case 0x1941A469: // Attachments
    case 0x114D9B74: // SeekHead
    case 0x1549A966: // Info
    case TRACKS:
    case SEGMENT:
    case EBML:
        return true;
    default:
        return false;
    }
}

// How a header outside the pieces held is read: with the bytes after it, where the elements that
// follow one another are read on (a cluster's blocks, the track list), or alone, where a cluster is
// only tried (an ID found by chance may claim children anywhere, and each would cost a piece).
enum class Reach { onward, alone };

// The file's bytes, read through the demuxer's own I/O at any place, into two pieces of memory of
// our own: the larger one looked through for a cluster's ID, which headers in it are read from
// too, and a small one for the headers elsewhere, so that a header far from the last costs one
// small read and never the larger piece read again. The I/O reads directly meanwhile: through its
// own buffer, each of the small reads would read as much as the buffer holds, more than the file's
// length in all where the blocks are large.
class FileBytes {
public:
    FileBytes(AVIOContext* io, MatroskaTail::Work& work, const MatroskaTail::Sizes& sizes)
        : m_io(io)
        , m_size(avio_size(io))
        , m_work(work)
        , m_pieceSize(std::max(sizes.piece, HEADER))
        , m_nearSize(std::max(sizes.nearPiece, HEADER))
        , m_looked(m_pieceSize + 3)
        , m_near(m_nearSize)
    {
    }

    int64_t size() const { return m_size; }
    MatroskaTail::Work& work() { return m_work; }

    // The `wanted` bytes from `offset` on (at most the near piece's size), or as many as the file
    // has there: `available` tells (fewer where the file ends, also one shorter than its size
    // said). Valid until the next call. Throws MediaError when the I/O fails.
    const uint8_t* at(int64_t offset, int wanted, int& available, Reach reach = Reach::onward)
    {
        wanted = static_cast<int>(
            std::clamp<int64_t>(std::min<int64_t>(wanted, m_size - offset), 0, m_nearSize));
        for (Piece* piece : { &m_looked, &m_near }) {
            if (offset >= piece->start && offset + wanted <= piece->start + piece->count) {
                available = wanted;
                return piece->bytes.data() + (offset - piece->start);
            }
        }
        fill(m_near, offset, reach == Reach::onward ? m_nearSize : wanted);
        available = std::min(wanted, m_near.count);
        return m_near.bytes.data();
    }

    // Bytes from `offset` on to look through: those held already when there are at least four,
    // else up to `wanted` read anew (at most a piece and 3). `available` tells how many.
    const uint8_t* lookAt(int64_t offset, int64_t wanted, int& available)
    {
        if (offset < m_looked.start || offset + 4 > m_looked.start + m_looked.count)
            fill(m_looked, offset, std::clamp<int64_t>(wanted, 0, m_pieceSize + 3));
        available = static_cast<int>(m_looked.start + m_looked.count - offset);
        return m_looked.bytes.data() + (offset - m_looked.start);
    }

private:
    struct Piece {
        explicit Piece(int capacity)
            : bytes(static_cast<size_t>(capacity))
        {
        }
        std::vector<uint8_t> bytes;
        int64_t start = -1;
        int count = 0;
    };

    void fill(Piece& piece, int64_t offset, int64_t count)
    {
        piece.start = offset;
        piece.count = 0;
        piece.count = readThrough(
            offset, piece.bytes.data(), static_cast<int>(std::min<int64_t>(count, m_size - offset)));
    }

    int readThrough(int64_t offset, uint8_t* out, int count)
    {
        if (count <= 0)
            return 0;
        const int64_t moved = avio_seek(m_io, offset, SEEK_SET);
        if (moved < 0)
            fail(static_cast<int>(moved));
        int done = 0;
        while (done < count) {
            const int got = avio_read(m_io, out + done, count - done);
            if (got == 0 || got == AVERROR_EOF) {
                if (m_io->error < 0)
                    fail(m_io->error);
                break;
            }
            if (got < 0)
                fail(got);
            done += got;
        }
        return done;
    }

    [[noreturn]] static void fail(int error)
    {
        throw MediaError::fromAv(error, QStringLiteral("find length"));
    }

    AVIOContext* m_io;
    int64_t m_size;
    MatroskaTail::Work& m_work;
    int m_pieceSize;
    int m_nearSize;
    Piece m_looked;
    Piece m_near;
};

// An EBML variable-length number at the start of `bytes` (`available` of them): its length, from
// the leading zeros of the first byte, up to `maxLength`. IDs keep their marker bit, sizes lose
// it; a size of all ones is unknown. 0 when the number is invalid, -1 when it runs past `available`.
int readVint(
    const uint8_t* bytes, int available, int maxLength, bool keepMarker, uint64_t& value, bool& allOnes)
{
    if (available <= 0)
        return -1;
    const uint8_t first = bytes[0];
    int length = 1;
    while (length <= 8 && !(first & (0x80 >> (length - 1))))
        ++length;
    if (length > maxLength)
        return 0;
    if (length > available)
        return -1;
    value = keepMarker ? first : first & (0xFF >> length);
    // The marker and the bits above it are ones: only the value's bits are looked at.
    allOnes = static_cast<uint8_t>(first | (0xFF << (8 - length))) == 0xFF;
    for (int i = 1; i < length; ++i) {
        value = (value << 8) | bytes[i];
        allOnes = allOnes && bytes[i] == 0xFF;
    }
    return length;
}

struct Header {
    uint32_t id = 0;
    int64_t at = 0; // where the element starts
    int64_t data = 0; // where its content starts
    int64_t size = -1; // -1: unknown
    // Where it ends; sizes are kept below 2^62 and places below the file's size, so this does not
    // overflow.
    int64_t end() const { return data + size; }
};
enum class Got { whole, cut, bad };

// The element header at `offset`: cut when the file ends inside it.
Got readHeader(FileBytes& file, int64_t offset, Header& header, Reach reach = Reach::onward)
{
    ++file.work().steps;
    int available = 0;
    const uint8_t* bytes = file.at(offset, HEADER, available, reach);
    uint64_t value = 0;
    bool allOnes = false;
    const int idLength = readVint(bytes, available, 4, true, value, allOnes);
    if (idLength <= 0)
        return idLength < 0 ? Got::cut : Got::bad;
    header.id = static_cast<uint32_t>(value);
    const int sizeLength = readVint(bytes + idLength, available - idLength, 8, false, value, allOnes);
    if (sizeLength <= 0)
        return sizeLength < 0 ? Got::cut : Got::bad;
    header.at = offset;
    header.data = offset + idLength + sizeLength;
    header.size = allOnes ? -1 : static_cast<int64_t>(std::min<uint64_t>(value, uint64_t(1) << 62));
    return Got::whole;
}

// An unsigned integer element of 1 to 8 bytes that lie in the file.
std::optional<uint64_t> readUnsigned(FileBytes& file, const Header& header, Reach reach = Reach::onward)
{
    if (header.size < 1 || header.size > 8)
        return std::nullopt;
    int available = 0;
    const uint8_t* bytes = file.at(header.data, static_cast<int>(header.size), available, reach);
    if (available != header.size)
        return std::nullopt;
    uint64_t value = 0;
    for (int i = 0; i < header.size; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// Finds clusters' IDs going forward, in pieces: the place asked for only grows within a window,
// so each byte is looked at once there.
class Scanner {
public:
    explicit Scanner(FileBytes& file)
        : m_file(file)
    {
    }

    // The first place at or after `from` and before `limit` where a Cluster's ID starts; -1 when
    // there is none.
    int64_t next(int64_t from, int64_t limit)
    {
        static constexpr uint8_t id[4] = { 0x1F, 0x43, 0xB6, 0x75 };
        while (from < limit) {
            // Pieces overlap by an ID's length less one, so that an ID across their border is
            // found.
            int count = 0;
            const uint8_t* bytes = m_file.lookAt(from, limit + 3 - from, count);
            if (count < 4)
                return -1;
            const uint8_t* end = bytes + count - 3;
            for (const uint8_t* found = bytes;
                 (found = static_cast<const uint8_t*>(std::memchr(found, id[0], end - found))); ++found) {
                if (std::memcmp(found, id, 4) == 0) {
                    m_file.work().scanned += found - bytes + 1;
                    const int64_t at = from + (found - bytes);
                    return at < limit ? at : -1;
                }
            }
            m_file.work().scanned += count - 3;
            from += count - 3;
        }
        return -1;
    }

private:
    FileBytes& m_file;
};

// One search of the file's end: the ends found for the tracks asked about.
class Search {
public:
    Search(FileBytes& file, const QHash<uint64_t, int64_t>& frameTicks, int64_t maxSteps)
        : m_file(file)
        , m_frameTicks(frameTicks)
        , m_maxSteps(maxSteps)
        , m_scanner(file)
    {
    }

    struct End {
        int64_t ticks = 0;
        int blocks = 0;
    };
    const QHash<uint64_t, End>& ends() const { return m_ends; }
    // Whether every time found is one a file can hold.
    bool believed() const { return m_believed; }
    bool overworked() const { return m_file.work().steps > m_maxSteps; }
    bool enough() const
    {
        return !m_ends.isEmpty() && std::all_of(m_ends.cbegin(), m_ends.cend(), [](const End& end) {
            return end.blocks >= MatroskaTail::BLOCKS_PER_TRACK;
        });
    }

    // Reads the window from `start` forward to `limit`, where a later window's reading began (or
    // the file's end): looks for a cluster's ID, reads the cluster, reads on from its end as long
    // as the segment's elements follow one another, and looks for the next ID where they do not,
    // up to `scanned`, from where on the later windows looked already and found no cluster before
    // `limit`. Yields where the first cluster it read begins (`limit` when none): the next
    // window's limit.
    int64_t window(int64_t start, int64_t scanned, int64_t limit)
    {
        int64_t first = limit;
        int64_t at = start;
        bool inStep = false; // whether `at` is where an element follows the one before
        while (at < limit && !overworked()) {
            if (!inStep) {
                at = m_scanner.next(at, std::min(scanned, limit));
                if (at < 0)
                    break;
            }
            Header header;
            const Got got = readHeader(m_file, at, header, inStep ? Reach::onward : Reach::alone);
            if (got == Got::cut)
                break; // the file ends in it
            if (got == Got::whole && header.id == CLUSTER) {
                const Cluster cluster = readCluster(header, limit);
                if (cluster.accepted) {
                    first = std::min(first, at);
                    at = cluster.end;
                    inStep = cluster.clean;
                    continue;
                }
            } else if (got == Got::whole && inStep && header.size >= 0
                && (isTopLevel(header.id) || header.id == VOID || header.id == CRC32)) {
                // Cues, tags, a Void between clusters: their bytes are passed over unread, as a
                // demuxer does, so an ID inside them is never taken for a cluster.
                at = header.end();
                continue;
            }
            // No element follows here: look for a cluster's ID, past this place.
            at += inStep ? 0 : 1;
            inStep = false;
        }
        return first;
    }

private:
    struct Cluster {
        bool accepted = false;
        int64_t end = 0;
        // Whether it ended where the next element may begin (its size, a top-level element, the
        // window's limit or the file's end) rather than at bytes no element can be.
        bool clean = true;
    };

    // The cluster whose header is `header`: its Timestamp, after at most BEFORE_TIMESTAMP CRC-32s
    // and Voids, tells it is one (an ID's bytes by chance inside a frame are not); then its blocks,
    // until it ends or `limit`, where a later window read on.
    Cluster readCluster(const Header& header, int64_t limit)
    {
        const int64_t fileEnd = m_file.size();
        // A cluster cut off ends with the file; its blocks that lie whole in the file count.
        const bool sized = header.size >= 0;
        const int64_t end = sized ? std::min(header.end(), fileEnd) : fileEnd;
        std::optional<uint64_t> time;
        int64_t at = header.data;
        for (int before = 0; !time; ++before) {
            Header child;
            if (at >= end || readHeader(m_file, at, child, Reach::alone) != Got::whole || child.size < 0
                || child.end() > end)
                return {};
            if (child.id == TIMESTAMP) {
                time = readUnsigned(m_file, child, Reach::alone);
                if (!time)
                    return {};
            } else if (before >= BEFORE_TIMESTAMP || (child.id != CRC32 && child.id != VOID)) {
                return {};
            }
            at = child.end();
        }
        Cluster cluster { true, end, true };
        while (at < end) {
            if (at >= limit || overworked())
                return { true, at, true };
            Header child;
            const Got got = readHeader(m_file, at, child);
            if (got == Got::cut)
                return { true, fileEnd, true };
            if (got == Got::bad || (child.size < 0 && !(isTopLevel(child.id) && !sized)))
                return { true, at, false };
            if (!sized && isTopLevel(child.id))
                return { true, at, true };
            // The file ends inside it: a block cut off, which is not shown.
            if (child.end() > fileEnd)
                return { true, fileEnd, true };
            // Running past the cluster's own end: no element of it.
            if (child.end() > end)
                return { true, at, false };
            if (child.id == SIMPLE_BLOCK)
                readBlock(child, *time, -1);
            else if (child.id == BLOCK_GROUP)
                readGroup(child, *time);
            at = child.end();
        }
        return cluster;
    }

    // A BlockGroup's Block with its BlockDuration.
    void readGroup(const Header& group, uint64_t clusterTime)
    {
        std::optional<Header> block;
        int64_t duration = -1;
        for (int64_t at = group.data; at < group.end();) {
            Header child;
            if (overworked() || readHeader(m_file, at, child) != Got::whole || child.size < 0
                || child.end() > group.end())
                return;
            if (child.id == BLOCK) {
                block = child;
            } else if (child.id == BLOCK_DURATION) {
                const std::optional<uint64_t> value = readUnsigned(m_file, child);
                if (!value)
                    return;
                if (*value > uint64_t(INT64_MAX)) {
                    m_believed = false;
                    return;
                }
                duration = static_cast<int64_t>(*value);
            }
            at = child.end();
        }
        if (block)
            readBlock(*block, clusterTime, duration);
    }

    // A Block's or SimpleBlock's header: the track, the time relative to its cluster's, the
    // lacing; the block counts for its track when it is one asked about.
    void readBlock(const Header& header, uint64_t clusterTime, int64_t duration)
    {
        int available = 0;
        const uint8_t* bytes
            = m_file.at(header.data, static_cast<int>(std::min<int64_t>(12, header.size)), available);
        uint64_t track = 0;
        bool allOnes = false;
        const int trackLength = readVint(bytes, available, 8, false, track, allOnes);
        if (trackLength <= 0 || available < trackLength + 3)
            return;
        const auto found = m_frameTicks.constFind(track);
        if (found == m_frameTicks.constEnd())
            return;
        const auto relative = static_cast<int16_t>((bytes[trackLength] << 8) | bytes[trackLength + 1]);
        const uint8_t flags = bytes[trackLength + 2];
        int64_t frames = 1;
        if (flags & 0x06) { // laced: the count of frames follows, less one
            if (available < trackLength + 4)
                return;
            frames = bytes[trackLength + 3] + 1;
        }
        int64_t time = 0;
        int64_t length = duration;
        int64_t blockEnd = 0;
        if (clusterTime > uint64_t(INT64_MAX)
            || __builtin_add_overflow(static_cast<int64_t>(clusterTime), relative, &time)
            || (length < 0 && __builtin_mul_overflow(frames, std::max<int64_t>(0, *found), &length))
            || __builtin_add_overflow(time, length, &blockEnd)) {
            m_believed = false;
            return;
        }
        End& end = m_ends[track];
        end.ticks = end.blocks == 0 ? blockEnd : std::max(end.ticks, blockEnd);
        end.blocks = std::min(end.blocks + 1, MatroskaTail::BLOCKS_PER_TRACK);
    }

    FileBytes& m_file;
    const QHash<uint64_t, int64_t>& m_frameTicks;
    int64_t m_maxSteps;
    Scanner m_scanner;
    QHash<uint64_t, End> m_ends;
    bool m_believed = true;
};

// Reads `io` directly from where the reading stood, and puts it back there at the end: through its
// own buffer, each of the reader's small reads would read as much as the buffer holds.
class DirectReading {
public:
    explicit DirectReading(AVIOContext* io)
        : m_io(io)
        , m_saved(avio_tell(io))
        , m_direct(io->direct)
    {
        io->direct = 1;
    }
    ~DirectReading()
    {
        avio_seek(m_io, m_saved, SEEK_SET);
        m_io->direct = m_direct;
    }
    DirectReading(const DirectReading&) = delete;
    DirectReading& operator=(const DirectReading&) = delete;

private:
    AVIOContext* m_io;
    int64_t m_saved;
    int m_direct;
};
} // namespace

std::optional<QHash<uint64_t, int64_t>> MatroskaTail::lastEnds(
    AVIOContext* io, const QHash<uint64_t, int64_t>& frameTicks, Work* work, const Sizes& sizes)
{
    Work own;
    Work& done = work ? *work : own;
    if (!io || !(io->seekable & AVIO_SEEKABLE_NORMAL) || frameTicks.isEmpty())
        return std::nullopt;
    const DirectReading direct(io);
    FileBytes file(io, done, sizes);
    if (file.size() <= 0)
        return std::nullopt;
    Search search(file, frameTicks, sizes.maxSteps());
    const int64_t lowest = std::max<int64_t>(0, file.size() - sizes.searched);
    const int64_t firstWindow = std::max<int64_t>(1, sizes.firstWindow);
    int64_t limit = file.size();
    // Each window doubles the span searched: the bytes read stay within a few times those needed.
    for (int64_t end = file.size(); end > lowest;) {
        const int64_t start = std::max(lowest, end - std::max(firstWindow, file.size() - end));
        ++done.windows;
        limit = search.window(start, end, limit);
        end = start;
        if (search.enough() || search.overworked() || !search.believed())
            break;
    }
    if (search.overworked() || !search.believed() || search.ends().isEmpty())
        return std::nullopt;
    QHash<uint64_t, int64_t> ends;
    for (auto found = search.ends().cbegin(); found != search.ends().cend(); ++found)
        ends.insert(found.key(), found->ticks);
    return ends;
}

std::optional<QHash<uint64_t, int64_t>> MatroskaTail::lastEnds(
    AVIOContext* io, const QHash<uint64_t, int64_t>& frameTicks, Work* work)
{
    return lastEnds(io, frameTicks, work, Sizes());
}

QList<MatroskaTail::Track> MatroskaTail::tracks(AVIOContext* io, Work* work)
{
    return tracks(io, work, Sizes());
}

QList<MatroskaTail::Track> MatroskaTail::tracks(AVIOContext* io, Work* work, const Sizes& sizes)
{
    Work own;
    Work& done = work ? *work : own;
    if (!io || !(io->seekable & AVIO_SEEKABLE_NORMAL))
        return {};
    const DirectReading direct(io);
    FileBytes file(io, done, sizes);
    // The next element's header, unless the reading has taken its steps.
    const auto next = [&file, &done, &sizes](int64_t offset, Header& header) {
        return done.steps < sizes.maxSteps() && readHeader(file, offset, header) == Got::whole
            && header.size >= 0;
    };
    try {
        Header header;
        if (!next(0, header) || header.id != EBML)
            return {};
        Header segment;
        if (readHeader(file, header.end(), segment) != Got::whole || segment.id != SEGMENT)
            return {};
        const int64_t segmentEnd = segment.size >= 0 ? segment.end() : file.size();
        int64_t at = segment.data;
        for (int element = 0; element < SEGMENT_ELEMENTS && at < segmentEnd; ++element) {
            Header child;
            if (!next(at, child) || child.id == CLUSTER)
                return {};
            if (child.id != TRACKS) {
                at = child.end();
                continue;
            }
            QList<Track> tracks;
            for (int64_t entryAt = child.data; entryAt < child.end();) {
                Header entry;
                if (!next(entryAt, entry))
                    return {};
                if (entry.id == TRACK_ENTRY) {
                    if (tracks.size() == MAX_TRACKS)
                        return {};
                    Track track;
                    for (int64_t fieldAt = entry.data; fieldAt < entry.end();) {
                        Header field;
                        if (!next(fieldAt, field))
                            return {};
                        if (field.id == TRACK_NUMBER || field.id == TRACK_TYPE) {
                            const std::optional<uint64_t> value = readUnsigned(file, field);
                            if (!value)
                                return {};
                            (field.id == TRACK_NUMBER ? track.number : track.type) = *value;
                        }
                        fieldAt = field.end();
                    }
                    tracks.append(track);
                }
                entryAt = entry.end();
            }
            return tracks;
        }
    } catch (const MediaError&) {
        // A file that cannot be read here is read through, which tells why.
    }
    return {};
}
