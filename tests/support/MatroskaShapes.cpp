/*
 * Builds Matroska byte images by hand and edits real ones for tests. The anonymous helpers encode
 * and decode EBML variable-length integers: id() writes an ID whose marker is already part of the
 * value, size() writes a length and adds its marker, and vintLength() with vint() reads either
 * back. Every builder nests through element(), so each shape is an ID, a size and content.
 * liveRecording() and the two Void shapes are made whole; voidsInTracks(), unknownClusterSizes()
 * and lastClusterClaimingMore() first find top-level elements with topLevel() and then patch the
 * bytes it points at.
 */
#include "support/MatroskaShapes.h"

#include <QRandomGenerator>
#include <algorithm>

namespace {
// IDs as they are stored, marker bits included, so id() writes them without change.
constexpr uint32_t CLUSTER = 0x1F43B675;
constexpr uint32_t SEGMENT = 0x18538067;
constexpr uint32_t TIMESTAMP = 0xE7;
constexpr uint32_t SIMPLE_BLOCK = 0xA3;
constexpr uint32_t VOID = 0xEC;
constexpr uint32_t TRACKS = 0x1654AE6B;

// Writes the value big-endian from its first non-zero byte on: 0xA3 gives one byte, 0x1F43B675
// four. Once a byte is written, zero bytes after it are kept.
QByteArray id(uint32_t value)
{
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if ((value >> shift) || !bytes.isEmpty())
            bytes.append(static_cast<char>((value >> shift) & 0xFF));
    }
    return bytes;
}

QByteArray size(uint64_t value)
{
    int length = 1;
    // Finds the shortest length whose all-ones value still exceeds `value`, because all ones means
    // unknown: 126 fits one byte, 127 takes two. Lengths stop at eight.
    while (length < 8 && value >= (uint64_t(1) << (7 * length)) - 1)
        ++length;
    QByteArray bytes(length, '\0');
    for (int i = length - 1; i >= 0; --i) {
        bytes[i] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
    // Sets the length marker, the bit that ends the leading zeros: 127 in two bytes is 00 7F,
    // marked as 40 7F.
    bytes[0] = static_cast<char>(static_cast<uint8_t>(bytes[0]) | (0x80 >> (length - 1)));
    return bytes;
}

// Counts the first byte's leading zero bits plus one: 0x1A (0001 1010) gives 4 and 0x81 gives 1. A
// zero byte gives 9, which callers treat as too long.
int vintLength(uint8_t first)
{
    int length = 1;
    while (length <= 8 && !(first & (0x80 >> (length - 1))))
        ++length;
    return length;
}

// Reads `length` bytes big-endian. IDs keep the marker bit; sizes drop it through 0xFF >> length,
// so 40 7F read as a size is 127.
uint64_t vint(const QByteArray& bytes, qsizetype at, int length, bool keepMarker)
{
    uint64_t value = static_cast<uint8_t>(bytes.at(at));
    if (!keepMarker)
        value &= 0xFF >> length;
    for (int i = 1; i < length; ++i)
        value = (value << 8) | static_cast<uint8_t>(bytes.at(at + i));
    return value;
}
} // namespace

QByteArray MatroskaShapes::element(uint32_t elementId, const QByteArray& content)
{
    return id(elementId) + size(static_cast<uint64_t>(content.size())) + content;
}

QByteArray MatroskaShapes::unknownSize(uint32_t elementId)
{
    // The marker 01 for an eight-byte length, then seven FF bytes: the all-ones value that means
    // unknown.
    return id(elementId) + QByteArray::fromHex("01FFFFFFFFFFFFFF");
}

QByteArray MatroskaShapes::unsignedElement(uint32_t elementId, uint64_t value)
{
    // Always eight bytes with leading zeros kept, so the size byte is 0x88 whatever the value.
    QByteArray content(8, '\0');
    for (int i = 7; i >= 0; --i) {
        content[i] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
    return element(elementId, content);
}

QByteArray MatroskaShapes::simpleBlock(uint64_t track, int16_t relative, const QByteArray& frame)
{
    // The track number is itself a variable-length integer made by size(): track 1 is 0x81 and
    // track 99 is 0xE3.
    QByteArray content = size(track);
    // The relative time as big-endian 16-bit two's complement, so -1 becomes FF FF.
    content.append(static_cast<char>((static_cast<uint16_t>(relative) >> 8) & 0xFF));
    content.append(static_cast<char>(static_cast<uint16_t>(relative) & 0xFF));
    content.append(static_cast<char>(0x80)); // a key frame, no lacing
    content.append(frame);
    return element(SIMPLE_BLOCK, content);
}

QByteArray MatroskaShapes::cluster(uint64_t time, const QByteArray& content, bool sized)
{
    const QByteArray inside = unsignedElement(TIMESTAMP, time) + content;
    // Unsized, the cluster has an eight-byte unknown size, and its content runs until the next
    // Cluster ID.
    return sized ? element(CLUSTER, inside) : unknownSize(CLUSTER) + inside;
}

QByteArray MatroskaShapes::liveRecording(int64_t bytes)
{
    const QByteArray ebml = element(
        0x1A45DFA3, element(0x4282, "matroska") + unsignedElement(0x4287, 4) + unsignedElement(0x4285, 2));
    const QByteArray video = element(0xAE,
        unsignedElement(0xD7, 1) + unsignedElement(0x73C5, 1) + unsignedElement(0x83, 1)
            + element(0x86, "V_MPEG4/ISO/AVC")
            + element(0xE0, unsignedElement(0xB0, 1920) + unsignedElement(0xBA, 1080)));
    const QByteArray subtitles = element(0xAE,
        unsignedElement(0xD7, 2) + unsignedElement(0x73C5, 2) + unsignedElement(0x83, 0x11)
            + element(0x86, "S_TEXT/UTF8"));
    // The Segment has an unknown size, like a file still being written, so a reader takes
    // everything after it as its content.
    QByteArray file = ebml + unknownSize(SEGMENT)
        + element(0x1549A966, unsignedElement(0x2AD7B1, 1000000) + element(0x4D80, "shapes"))
        + element(0x1654AE6B, video + subtitles);
    // Leaves room for the last cluster, which may run past `bytes`. Each cluster is about 7,022
    // bytes (1,000 blocks of 7 bytes and a 22-byte head), well under 64 KiB, so the appends need
    // no regrowth.
    file.reserve(bytes + (1 << 16));
    uint64_t time = 0;
    while (file.size() < bytes) {
        QByteArray blocks;
        for (int16_t relative = 0; relative < 1000; ++relative)
            blocks += simpleBlock(1, relative);
        file += cluster(time, blocks, false);
        // Cluster times step by 1,000 ticks, the span of one cluster's 1,000 blocks, so the blocks
        // stay evenly spaced across clusters.
        time += 1000;
    }
    const QByteArray event
        = element(0xA0, element(0xA1, simpleBlock(2, 0, "the end").mid(2)) + unsignedElement(0x9B, 500));
    // The event's cluster takes the time that follows the last video cluster.
    return file + cluster(time, event, false);
}

QByteArray MatroskaShapes::voidChain(int64_t bytes, bool withBlocks, uint64_t track)
{
    // Each link is a Void whose content looks like the start of a Cluster: 24 bytes per link, or
    // 30 with the empty block.
    QByteArray inside = unknownSize(CLUSTER) + unsignedElement(TIMESTAMP, 0);
    if (withBlocks)
        inside += simpleBlock(track, 0, {});
    const QByteArray link = element(VOID, inside);
    QByteArray chain;
    chain.reserve(bytes + link.size());
    // Only whole links are appended, so the chain may run up to one link past `bytes`.
    while (chain.size() < bytes)
        chain += link;
    return chain;
}

QByteArray MatroskaShapes::clustersWithFarChildren(int64_t bytes)
{
    // The two Voids' distance: more than a search reads at once for the headers that follow one
    // another.
    constexpr int64_t FAR = 8 << 10;
    // A Void's size in four bytes.
    const auto voidOf = [](int64_t size) {
        // Void ID EC, then a four-byte size whose first byte holds only the marker 0x10; the loop
        // ORs the size into the last four bytes big-endian.
        QByteArray header = QByteArray::fromHex("EC10000000");
        for (int i = 0; i < 4; ++i)
            header[4 - i] = static_cast<char>(header[4 - i] | ((size >> (8 * i)) & 0xFF));
        return header;
    };
    // `first` is where the Cluster IDs stop, and `second` lies FAR after it. When `bytes` is at
    // least FAR + 2, the closing empty Void's two bytes end the chain exactly at `bytes`.
    const int64_t first = std::max<int64_t>(bytes - FAR - 2, 0);
    const int64_t second = first + FAR;
    QByteArray chain;
    chain.reserve(second + 2);
    // Each round adds 10 bytes: a four-byte Cluster ID, FF (a one-byte unknown size) and a Void
    // header sized to end at `first`. With `bytes` 8,214, `first` is 20, giving Voids of 10 and 0
    // bytes; the Void at 20 then covers 8,187 bytes to 8,212, and EC 80 closes at 8,214.
    while (chain.size() + 10 <= first)
        chain += id(CLUSTER) + QByteArray(1, '\xFF') + voidOf(first - (chain.size() + 10));
    // Fills the gap of fewer than 10 bytes that is left when `first` is not a multiple of 10.
    chain += QByteArray(first - chain.size(), '\0');
    chain += voidOf(second - (first + 5));
    // Zeros inside the big Void, up to its end at `second`.
    chain += QByteArray(second - chain.size(), '\0');
    return chain + element(VOID, {});
}

QByteArray MatroskaShapes::voidsInTracks(QByteArray file, int64_t bytes)
{
    // Only the first Tracks element is changed; a file without one comes back as it was.
    for (const Element& found : topLevel(file)) {
        if (found.id != TRACKS)
            continue;
        const uint64_t tracksSize = vint(file, found.sizeAt, found.sizeLength, false);
        const qsizetype data = found.sizeAt + found.sizeLength;
        // Each empty Void is two bytes (EC 80), so an odd `bytes` loses one: 11 gives five Voids.
        const QByteArray voids = element(VOID, {}).repeated(bytes / 2);
        // The new size in eight bytes.
        QByteArray newSize(8, '\0');
        // The Tracks size grows by the Voids' length. The size field is rewritten in eight bytes
        // whatever its old length, so everything after it shifts.
        uint64_t value = tracksSize + static_cast<uint64_t>(voids.size());
        for (int i = 7; i >= 1; --i) {
            newSize[i] = static_cast<char>(value & 0xFF);
            value >>= 8;
        }
        // The marker for an eight-byte length, set after the loop has filled bytes 1 to 7.
        newSize[0] = 0x01;
        // The old size bytes are replaced, the Voids open the Tracks content, and the old content
        // follows unchanged.
        return file.first(found.sizeAt) + newSize + voids + file.sliced(data);
    }
    return file;
}

QByteArray MatroskaShapes::garbage(qsizetype size)
{
    QByteArray bytes(size, '\0');
    // A fixed seed makes the bytes the same on every call.
    QRandomGenerator random(48);
    for (char& byte : bytes)
        byte = static_cast<char>(random.generate() & 0xFF);
    return bytes;
}

// Walks elements from the start of the file and records only those after the Segment's header;
// elements before it are stepped over by their sizes.
QList<MatroskaShapes::Element> MatroskaShapes::topLevel(const QByteArray& file)
{
    QList<Element> elements;
    qsizetype at = 0;
    bool inSegment = false;
    // At least an ID byte and a size byte must remain.
    while (at + 2 <= file.size()) {
        const int idLength = vintLength(static_cast<uint8_t>(file.at(at)));
        const qsizetype sizeAt = at + idLength;
        // The walk ends at an ID longer than four bytes, which includes a zero first byte (length
        // 9), or at an ID that reaches the end.
        if (idLength > 4 || sizeAt >= file.size())
            break;
        const uint32_t elementId = static_cast<uint32_t>(vint(file, at, idLength, true));
        const int sizeLength = vintLength(static_cast<uint8_t>(file.at(sizeAt)));
        if (sizeLength > 8 || sizeAt + sizeLength > file.size())
            break;
        const uint64_t elementSize = vint(file, sizeAt, sizeLength, false);
        const qsizetype data = sizeAt + sizeLength;
        // The Segment is entered rather than skipped, whatever its size, and is not itself
        // recorded.
        if (elementId == SEGMENT) { // its elements follow
            inSegment = true;
            at = data;
            continue;
        }
        if (inSegment)
            elements.append({ elementId, at, sizeAt, sizeLength });
        // A size of all ones for its length means unknown, for example 0x7F in one byte or 01
        // FF…FF in eight.
        const bool unknown = elementSize == (uint64_t(1) << (7 * sizeLength)) - 1;
        if (unknown && elementId == CLUSTER) {
            // Its end is the next cluster's ID: walked over by its children.
            at = data;
            while (at + 2 <= file.size()) {
                const int childIdLength = vintLength(static_cast<uint8_t>(file.at(at)));
                // A malformed or cut child ends the whole walk with what has been found so far.
                if (childIdLength > 4 || at + childIdLength >= file.size())
                    return elements;
                // A Cluster ID among the children ends this cluster, and the outer loop reads it
                // at `at`. Sized Voids are stepped over whole, so Cluster IDs inside them, as
                // voidChain() makes, are never met here.
                if (vint(file, at, childIdLength, true) == CLUSTER)
                    break;
                const qsizetype childSizeAt = at + childIdLength;
                const int childSizeLength = vintLength(static_cast<uint8_t>(file.at(childSizeAt)));
                if (childSizeLength > 8 || childSizeAt + childSizeLength > file.size())
                    return elements;
                at = childSizeAt + childSizeLength
                    + static_cast<qsizetype>(vint(file, childSizeAt, childSizeLength, false));
            }
            continue;
        }
        // Other elements are stepped over by their stated size.
        at = data + static_cast<qsizetype>(elementSize);
    }
    return elements;
}

QByteArray MatroskaShapes::unknownClusterSizes(QByteArray file)
{
    // Rewrites each size in place at its own length, so no bytes move and the offsets from the
    // single topLevel() call stay valid.
    for (const Element& element : topLevel(file)) {
        if (element.id != CLUSTER)
            continue;
        // 0xFF >> (length - 1) keeps the marker and sets every value bit: 7F FF for two bytes, 01
        // then seven FF for eight.
        file[element.sizeAt] = static_cast<char>(0xFF >> (element.sizeLength - 1));
        for (int i = 1; i < element.sizeLength; ++i)
            file[element.sizeAt + i] = static_cast<char>(0xFF);
    }
    return file;
}

QByteArray MatroskaShapes::lastClusterClaimingMore(QByteArray file)
{
    const QList<Element> elements = topLevel(file);
    // Walks backwards, so the first Cluster met is the last in the file, and only that one is
    // changed.
    for (auto element = elements.crbegin(); element != elements.crend(); ++element) {
        if (element->id != CLUSTER)
            continue;
        // All ones but the last bit: the most a size of this length tells short of unknown.
        file[element->sizeAt] = static_cast<char>(0xFF >> (element->sizeLength - 1));
        for (int i = 1; i < element->sizeLength; ++i)
            file[element->sizeAt + i] = static_cast<char>(0xFF);
        // The final byte FE clears the lowest bit: two bytes become 7F FE, a size of 16,382; a
        // one-byte size becomes FE, a size of 126.
        file[element->sizeAt + element->sizeLength - 1] = static_cast<char>(0xFE);
        break;
    }
    return file;
}
