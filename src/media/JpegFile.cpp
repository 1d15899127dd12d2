#include "media/JpegFile.h"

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
    int nextMarker()
    {
        for (;;) {
            if (m_at == m_buffer.size() && !refill())
                return -1;
            const char* start = m_buffer.constData() + m_at;
            const void* found = std::memchr(start, 0xff, static_cast<size_t>(m_buffer.size() - m_at));
            if (!found) {
                m_at = m_buffer.size();
                continue;
            }
            m_at += static_cast<const char*>(found) - start + 1;
            int code = next();
            while (code == 0xff)
                code = next();
            if (code < 0)
                return -1;
            if (code != 0 && (code < firstRestart || code > lastRestart))
                return code;
        }
    }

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
};
} // namespace

bool JpegFile::isComplete(QIODevice& device)
{
    Bytes in(device);
    if (in.next() != 0xff || in.next() != startOfImage)
        return false;
    for (;;) {
        // After a scan's header this skips the scan's coded data too: it ends at the next marker.
        const int code = in.nextMarker();
        if (code < 0)
            return false;
        if (code == endOfImage)
            return true;
        if (code == temporary || code == startOfImage)
            continue; // markers without a segment
        const int high = in.next();
        const int low = in.next();
        if (low < 0)
            return false;
        const int length = high << 8 | low;
        if (length < 2 || !in.skip(length - 2))
            return false;
    }
}

JpegFile::Frame JpegFile::frame(QIODevice& device)
{
    Bytes in(device);
    if (in.next() != 0xff || in.next() != startOfImage)
        return {};
    struct Component {
        int horizontal;
        int vertical;
    };
    int frameCode = -1;
    qint64 width = 0;
    qint64 height = 0;
    QList<Component> components;
    for (;;) {
        const int code = in.nextMarker();
        if (code < 0 || code == endOfImage)
            return {};
        if (code == temporary || code == startOfImage)
            continue;
        const int high = in.next();
        const int low = in.next();
        if (low < 0)
            return {};
        const int length = high << 8 | low;
        if (length < 2)
            return {};
        if (isStartOfFrame(code) && frameCode < 0) {
            // Precision, height, width, the number of components, then three bytes each.
            const int precision = in.next();
            height = in.next() << 8;
            height |= in.next();
            width = in.next() << 8;
            width |= in.next();
            const int count = in.next();
            if (precision < 0 || count <= 0 || length != 8 + 3 * count)
                return {};
            for (int i = 0; i < count; ++i) {
                in.next(); // component id
                const int sampling = in.next();
                if (in.next() < 0 || sampling < 0)
                    return {};
                components.append({ std::max(1, sampling >> 4), std::max(1, sampling & 0x0f) });
            }
            frameCode = code;
            continue;
        }
        if (code == startOfScan) {
            const int inScan = in.next();
            if (frameCode < 0 || inScan < 0 || width == 0 || height == 0)
                return {};
            const QSize size(static_cast<int>(width), static_cast<int>(height));
            if (!isProgressive(frameCode) && inScan >= components.size())
                return { size, 0 };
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
            qint64 bytes = 0;
            for (const Component& component : components)
                bytes += blocks(width, component.horizontal, horizontalMost)
                    * blocks(height, component.vertical, verticalMost) * 64 * 2;
            return { size, bytes };
        }
        if (!in.skip(length - 2))
            return {};
    }
}
