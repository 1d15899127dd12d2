#include "media/read/MatroskaTail.h"

#include <QHash>
#include <QScopeGuard>
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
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
// How far from the end a last cluster is looked for; beyond it the file is read through instead.
constexpr int64_t SEARCHED = 64LL << 20;
// The piece read at a time while looking back for a cluster.
constexpr int CHUNK = 64 << 10;
// The blocks of each track read from the end, at least: a stream with B-frames shows its last
// frame from one of its last blocks, as many back as its decoder may reorder (16 in H.264 and HEVC).
constexpr int BLOCKS_PER_TRACK = 16;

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
    case 0x1654AE6B: // Tracks
    case 0x18538067: // Segment
    case 0x1A45DFA3: // EBML header
        return true;
    default:
        return false;
    }
}

// The file's bytes, read through the demuxer's own I/O at any place.
class FileBytes {
public:
    explicit FileBytes(AVIOContext* io)
        : m_io(io)
        , m_size(avio_size(io))
    {
    }

    int64_t size() const { return m_size; }

    // Up to `count` bytes at `offset` into `out`; fewer at the end of the file; -1 when it cannot
    // be read there.
    int read(int64_t offset, uint8_t* out, int count)
    {
        count = static_cast<int>(std::min<int64_t>(count, m_size - offset));
        if (count <= 0)
            return 0;
        if (avio_seek(m_io, offset, SEEK_SET) < 0)
            return -1;
        int done = 0;
        while (done < count) {
            const int got = avio_read(m_io, out + done, count - done);
            if (got <= 0)
                return -1;
            done += got;
        }
        return done;
    }

private:
    AVIOContext* m_io;
    int64_t m_size;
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
    allOnes = (first | (0xFF << (8 - length))) == 0xFF;
    for (int i = 1; i < length; ++i) {
        value = (value << 8) | bytes[i];
        allOnes = allOnes && bytes[i] == 0xFF;
    }
    return length;
}

struct Header {
    uint32_t id = 0;
    int64_t data = 0; // where its content starts
    int64_t size = -1; // -1: unknown
};
enum class Got { whole, cut, bad };

// The element header at `offset`: cut when the file ends inside it.
Got readHeader(FileBytes& file, int64_t offset, Header& header)
{
    std::array<uint8_t, 12> bytes {};
    const int available = file.read(offset, bytes.data(), static_cast<int>(bytes.size()));
    if (available < 0)
        return Got::bad;
    uint64_t value = 0;
    bool allOnes = false;
    const int idLength = readVint(bytes.data(), available, 4, true, value, allOnes);
    if (idLength <= 0)
        return idLength < 0 ? Got::cut : Got::bad;
    header.id = static_cast<uint32_t>(value);
    const int sizeLength = readVint(bytes.data() + idLength, available - idLength, 8, false, value, allOnes);
    if (sizeLength <= 0)
        return sizeLength < 0 ? Got::cut : Got::bad;
    header.data = offset + idLength + sizeLength;
    header.size = allOnes ? -1 : static_cast<int64_t>(std::min<uint64_t>(value, INT64_MAX / 2));
    return Got::whole;
}

std::optional<uint64_t> readUnsigned(FileBytes& file, const Header& header)
{
    std::array<uint8_t, 8> bytes {};
    if (header.size < 1 || header.size > 8
        || file.read(header.data, bytes.data(), static_cast<int>(header.size)) != header.size)
        return std::nullopt;
    uint64_t value = 0;
    for (int i = 0; i < header.size; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// A Block's or SimpleBlock's header: the track, the time relative to its cluster's, the lacing.
std::optional<MatroskaTail::Block> readBlock(FileBytes& file, const Header& header, uint64_t clusterTime)
{
    std::array<uint8_t, 12> bytes {};
    const int available = file.read(
        header.data, bytes.data(), static_cast<int>(std::min<int64_t>(bytes.size(), header.size)));
    uint64_t track = 0;
    bool allOnes = false;
    const int trackLength = readVint(bytes.data(), available, 8, false, track, allOnes);
    if (trackLength <= 0 || available < trackLength + 3)
        return std::nullopt;
    const auto relative = static_cast<int16_t>((bytes[trackLength] << 8) | bytes[trackLength + 1]);
    const uint8_t flags = bytes[trackLength + 2];
    MatroskaTail::Block block;
    block.track = track;
    block.time = static_cast<int64_t>(clusterTime) + relative;
    if (flags & 0x06) { // laced: the count of frames follows, less one
        if (available < trackLength + 4)
            return std::nullopt;
        block.frames = bytes[trackLength + 3] + 1;
    }
    return block;
}

// The whole blocks of a cluster in a BlockGroup at `group`; none when it holds no Block.
std::optional<MatroskaTail::Block> readGroup(FileBytes& file, const Header& group, uint64_t clusterTime)
{
    std::optional<MatroskaTail::Block> block;
    int64_t duration = -1;
    const int64_t end = group.data + group.size;
    for (int64_t at = group.data; at < end;) {
        Header child;
        if (readHeader(file, at, child) != Got::whole || child.size < 0 || child.data + child.size > end)
            return std::nullopt;
        if (child.id == BLOCK) {
            block = readBlock(file, child, clusterTime);
            if (!block)
                return std::nullopt;
        } else if (child.id == BLOCK_DURATION) {
            const std::optional<uint64_t> value = readUnsigned(file, child);
            if (!value)
                return std::nullopt;
            duration = static_cast<int64_t>(std::min<uint64_t>(*value, INT64_MAX / 2));
        }
        at = child.data + child.size;
    }
    if (block)
        block->duration = duration;
    return block;
}

// The whole blocks of the cluster whose ID is at `offset`; none when the bytes there are no
// cluster (an ID's bytes by chance inside a frame, say).
std::optional<QList<MatroskaTail::Block>> readCluster(FileBytes& file, int64_t offset)
{
    Header cluster;
    const Got got = readHeader(file, offset, cluster);
    if (got == Got::cut)
        return QList<MatroskaTail::Block>();
    if (got == Got::bad || cluster.id != CLUSTER)
        return std::nullopt;
    const bool sized = cluster.size >= 0;
    const int64_t fileEnd = file.size();
    // A cluster cut off ends with the file; its blocks that lie whole in the file count.
    const int64_t end = sized ? std::min(cluster.data + cluster.size, fileEnd) : fileEnd;
    const bool endsWithFile = end == fileEnd;
    std::optional<uint64_t> time;
    QList<MatroskaTail::Block> blocks;
    for (int64_t at = cluster.data; at < end;) {
        Header child;
        const Got header = readHeader(file, at, child);
        if (header == Got::cut && endsWithFile)
            break;
        if (header != Got::whole)
            return std::nullopt;
        if (!sized && isTopLevel(child.id))
            break;
        if (child.size < 0)
            return std::nullopt;
        if (child.data + child.size > end) {
            if (endsWithFile)
                break;
            return std::nullopt;
        }
        if (child.id == TIMESTAMP) {
            time = readUnsigned(file, child);
            if (!time)
                return std::nullopt;
        } else if (child.id == SIMPLE_BLOCK || child.id == BLOCK_GROUP) {
            // The cluster's time comes before its blocks.
            if (!time)
                return std::nullopt;
            const std::optional<MatroskaTail::Block> block
                = child.id == SIMPLE_BLOCK ? readBlock(file, child, *time) : readGroup(file, child, *time);
            if (!block)
                return std::nullopt;
            blocks.append(*block);
        } else if (!time && child.id != CRC32 && child.id != VOID) {
            return std::nullopt;
        }
        at = child.data + child.size;
    }
    if (!time && !blocks.isEmpty())
        return std::nullopt;
    return blocks;
}
} // namespace

QList<MatroskaTail::Block> MatroskaTail::lastBlocks(AVIOContext* io, const QSet<uint64_t>& tracks)
{
    if (!io || !(io->seekable & AVIO_SEEKABLE_NORMAL))
        return {};
    const int64_t saved = avio_tell(io);
    const auto restore = qScopeGuard([&] { avio_seek(io, saved, SEEK_SET); });
    FileBytes file(io);
    if (file.size() <= 0)
        return {};
    const uint8_t id[4] = { 0x1F, 0x43, 0xB6, 0x75 };
    // Pieces read backwards from the end, each overlapping the next by an ID's length less one,
    // so that an ID across their border is found.
    std::vector<uint8_t> chunk(CHUNK + 3);
    QList<Block> found;
    QHash<uint64_t, int> counts;
    const int64_t lowest = std::max<int64_t>(0, file.size() - SEARCHED);
    for (int64_t end = file.size(); end > lowest;) {
        const int64_t start = std::max(lowest, end - CHUNK);
        const int count = static_cast<int>(std::min<int64_t>(end + 3, file.size()) - start);
        if (file.read(start, chunk.data(), count) != count)
            return {};
        for (int at = count - 4; at >= 0; --at) {
            if (std::memcmp(chunk.data() + at, id, 4) != 0 || start + at >= end)
                continue;
            const std::optional<QList<Block>> blocks = readCluster(file, start + at);
            if (!blocks)
                continue;
            for (const Block& block : *blocks) {
                found.append(block);
                if (tracks.contains(block.track))
                    ++counts[block.track];
            }
            const bool enough = !counts.isEmpty()
                && std::all_of(
                    counts.cbegin(), counts.cend(), [](int count) { return count >= BLOCKS_PER_TRACK; });
            if (enough)
                return found;
        }
        end = start;
    }
    return counts.isEmpty() ? QList<Block>() : found;
}

QList<MatroskaTail::Track> MatroskaTail::tracks(AVIOContext* io)
{
    if (!io || !(io->seekable & AVIO_SEEKABLE_NORMAL))
        return {};
    const int64_t saved = avio_tell(io);
    const auto restore = qScopeGuard([&] { avio_seek(io, saved, SEEK_SET); });
    FileBytes file(io);
    Header header;
    if (readHeader(file, 0, header) != Got::whole || header.id != EBML || header.size < 0)
        return {};
    Header segment;
    if (readHeader(file, header.data + header.size, segment) != Got::whole || segment.id != SEGMENT)
        return {};
    const int64_t segmentEnd = segment.size >= 0 ? segment.data + segment.size : file.size();
    int64_t at = segment.data;
    for (int element = 0; element < SEGMENT_ELEMENTS && at < segmentEnd; ++element) {
        Header child;
        if (readHeader(file, at, child) != Got::whole || child.size < 0 || child.id == CLUSTER)
            return {};
        if (child.id != TRACKS) {
            at = child.data + child.size;
            continue;
        }
        QList<Track> tracks;
        const int64_t tracksEnd = child.data + child.size;
        for (int64_t entryAt = child.data; entryAt < tracksEnd;) {
            Header entry;
            if (readHeader(file, entryAt, entry) != Got::whole || entry.size < 0)
                return {};
            if (entry.id == TRACK_ENTRY) {
                Track track;
                const int64_t entryEnd = entry.data + entry.size;
                for (int64_t fieldAt = entry.data; fieldAt < entryEnd;) {
                    Header field;
                    if (readHeader(file, fieldAt, field) != Got::whole || field.size < 0)
                        return {};
                    if (field.id == TRACK_NUMBER || field.id == TRACK_TYPE) {
                        const std::optional<uint64_t> value = readUnsigned(file, field);
                        if (!value)
                            return {};
                        (field.id == TRACK_NUMBER ? track.number : track.type) = *value;
                    }
                    fieldAt = field.data + field.size;
                }
                tracks.append(track);
            }
            entryAt = entry.data + entry.size;
        }
        return tracks;
    }
    return {};
}
