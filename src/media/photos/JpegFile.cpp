#include "media/photos/JpegFile.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <algorithm>
#include <cstring>

namespace {
// JPEG marker codes (the byte after 0xFF) this walk tells apart.
constexpr int startOfImage = 0xd8;
constexpr int endOfImage = 0xd9;
constexpr int temporary = 0x01;
constexpr int firstRestart = 0xd0;
constexpr int lastRestart = 0xd7;
constexpr int startOfScan = 0xda;
constexpr int defineHuffmanTable = 0xc4;
constexpr int jpegExtension = 0xc8;
constexpr int defineArithmeticCoding = 0xcc;
constexpr int exifSegment = 0xe1; // APP1
constexpr int iccSegment = 0xe2; // APP2, where ICC profiles are carried

// The start-of-frame markers are 0xc0 to 0xcf less the three above; the second and fourth of
// each group of four are progressive.
bool isStartOfFrame(int code)
{
    return code >= 0xc0 && code <= 0xcf && code != defineHuffmanTable && code != jpegExtension
        && code != defineArithmeticCoding;
}
bool isProgressive(int code)
{
    return code == 0xc2 || code == 0xc6 || code == 0xca || code == 0xce;
}

// Reads a device through a buffer of its own, so that scanning a picture's data for markers
// costs a memchr per block rather than a call per byte.
class Bytes {
public:
    explicit Bytes(QIODevice& device)
        : m_device(device)
    {
    }

    // The next byte; -1 at the end of the data.
    int next()
    {
        if (m_at == m_buffer.size() && !refill())
            return -1;
        return static_cast<unsigned char>(m_buffer[m_at++]);
    }

    // The next `count` bytes; fewer when the data ends first.
    QByteArray take(qint64 count)
    {
        QByteArray taken;
        while (count > 0) {
            if (m_at == m_buffer.size() && !refill())
                break;
            const qint64 part = std::min<qint64>(count, m_buffer.size() - m_at);
            taken.append(m_buffer.constData() + m_at, part);
            m_at += part;
            count -= part;
        }
        return taken;
    }

    // Skips `count` bytes; false when the data ends first.
    bool skip(qint64 count)
    {
        const qint64 buffered = m_buffer.size() - m_at;
        if (count <= buffered) {
            m_at += count;
            return true;
        }
        count -= buffered;
        m_at = m_buffer.size();
        if (!m_device.isSequential()) {
            const qint64 target = m_device.pos() + count;
            return target <= m_device.size() && m_device.seek(target);
        }
        while (count > 0) {
            if (!refill())
                return false;
            const qint64 taken = std::min<qint64>(count, m_buffer.size());
            m_at = taken;
            count -= taken;
        }
        return true;
    }

    // The code of the next marker: skips everything up to a 0xFF, the fill bytes after it, and
    // the byte stuffing and restart markers inside entropy-coded data. -1 at the end of the data.
    // Counts the coded data it skips (dataBytes()): everything but fill bytes and restart markers.
    int nextMarker()
    {
        for (;;) {
            if (m_at == m_buffer.size() && !refill())
                return -1;
            const char* start = m_buffer.constData() + m_at;
            const void* found = std::memchr(start, 0xff, static_cast<size_t>(m_buffer.size() - m_at));
            if (!found) {
                m_data += m_buffer.size() - m_at;
                m_at = m_buffer.size();
                continue;
            }
            const qsizetype before = static_cast<const char*>(found) - start;
            m_data += before;
            m_at += before + 1;
            int code = next();
            while (code == 0xff)
                code = next();
            if (code < 0)
                return -1;
            if (code == 0)
                m_data += 2; // a stuffed 0xFF of the data
            else if (code < firstRestart || code > lastRestart)
                return code;
        }
    }

    qint64 dataBytes() const { return m_data; }
    void resetDataBytes() { m_data = 0; }

private:
    bool refill()
    {
        m_buffer = m_device.read(64 * 1024);
        m_at = 0;
        return !m_buffer.isEmpty();
    }

    QIODevice& m_device;
    QByteArray m_buffer;
    qsizetype m_at = 0;
    qint64 m_data = 0;
};

// The orientation tag (0x0112) of an EXIF segment's first directory; 0 when there is none.
int exifOrientation(const QByteArray& segment)
{
    static const QByteArray header("Exif\0\0", 6);
    if (!segment.startsWith(header))
        return 0;
    const QByteArray tiff = segment.mid(header.size());
    const bool little = tiff.startsWith("II");
    if (!little && !tiff.startsWith("MM"))
        return 0;
    auto number = [&tiff, little](qint64 at, int size) -> qint64 {
        if (at < 0 || at + size > tiff.size())
            return -1;
        qint64 value = 0;
        for (int i = 0; i < size; ++i) {
            const auto byte = static_cast<unsigned char>(tiff[at + (little ? size - 1 - i : i)]);
            value = value << 8 | byte;
        }
        return value;
    };
    if (number(2, 2) != 42)
        return 0;
    const qint64 directory = number(4, 4);
    const qint64 entries = number(directory, 2);
    for (qint64 i = 0; i < entries; ++i) {
        const qint64 entry = directory + 2 + 12 * i;
        const qint64 tag = number(entry, 2);
        if (tag < 0)
            break;
        constexpr int orientationTag = 0x0112;
        constexpr int shortType = 3;
        if (tag == orientationTag && number(entry + 2, 2) == shortType) {
            const qint64 value = number(entry + 8, 2);
            return value >= 1 && value <= 8 ? static_cast<int>(value) : 0;
        }
    }
    return 0;
}
} // namespace

JpegFile::Layout JpegFile::walk(QIODevice& device)
{
    Layout layout;
    Bytes in(device);
    if (in.next() != 0xff || in.next() != startOfImage)
        return layout;
    struct Component {
        int horizontal;
        int vertical;
    };
    int frameCode = -1;
    qint64 width = 0;
    qint64 height = 0;
    QList<Component> components;
    // The marker that ended a scan's coded data, when one did: the next turn's.
    int pending = -1;
    for (;;) {
        const int code = pending >= 0 ? pending : in.nextMarker();
        pending = -1;
        if (code < 0)
            return layout;
        if (code == endOfImage) {
            layout.complete = true;
            return layout;
        }
        if (code == temporary || code == startOfImage)
            continue; // markers without a segment
        const int high = in.next();
        const int low = in.next();
        if (low < 0)
            return layout;
        const int length = high << 8 | low;
        if (length < 2)
            return layout;
        if (isStartOfFrame(code) && frameCode < 0) {
            // Precision, height, width, the number of components, then three bytes each.
            const int precision = in.next();
            height = in.next() << 8;
            height |= in.next();
            width = in.next() << 8;
            width |= in.next();
            const int count = in.next();
            if (precision < 0 || count <= 0 || length != 8 + 3 * count)
                return layout;
            for (int i = 0; i < count; ++i) {
                in.next(); // component id
                const int sampling = in.next();
                if (in.next() < 0 || sampling < 0)
                    return layout;
                components.append({ std::max(1, sampling >> 4), std::max(1, sampling & 0x0f) });
            }
            frameCode = code;
            continue;
        }
        if (code == exifSegment && layout.orientation == 0) {
            const QByteArray segment = in.take(length - 2);
            if (segment.size() != length - 2)
                return layout;
            layout.orientation = exifOrientation(segment);
            continue;
        }
        if (code == iccSegment) {
            // "ICC_PROFILE", a zero, the chunk's number and the number of chunks, then the chunk.
            static const QByteArray iccHeader("ICC_PROFILE\0", 12);
            const QByteArray header = in.take(std::min(length - 2, 14));
            if (header.size() != std::min(length - 2, 14) || !in.skip(length - 2 - header.size()))
                return layout;
            if (header.size() == 14 && header.startsWith(iccHeader))
                layout.iccBytes += length - 16;
            continue;
        }
        if (code != startOfScan) {
            if (!in.skip(length - 2))
                return layout;
            continue;
        }
        const int inScan = in.next();
        if (inScan < 0 || length < 3 || !in.skip(length - 3))
            return layout;
        if (++layout.scans == 1 && frameCode >= 0 && width > 0 && height > 0) {
            layout.size = QSize(static_cast<int>(width), static_cast<int>(height));
            if (isProgressive(frameCode) || inScan < components.size()) {
                // As the decoder lays out its buffer: each component's blocks, rounded up to whole
                // units of its sampling factors, 64 coefficients of two bytes each.
                int horizontalMost = 1;
                int verticalMost = 1;
                for (const Component& component : components) {
                    horizontalMost = std::max(horizontalMost, component.horizontal);
                    verticalMost = std::max(verticalMost, component.vertical);
                }
                auto blocks = [](qint64 samples, int factor, int most) {
                    const qint64 count = (samples * factor + most * 8 - 1) / (most * 8);
                    return (count + factor - 1) / factor * factor;
                };
                for (const Component& component : components)
                    layout.coefficientBytes += blocks(width, component.horizontal, horizontalMost)
                        * blocks(height, component.vertical, verticalMost) * 64 * 2;
            }
        }
        // The scan's coded data runs up to the next marker.
        in.resetDataBytes();
        pending = in.nextMarker();
        if (pending >= 0 && in.dataBytes() == 0)
            ++layout.emptyScans;
    }
}
