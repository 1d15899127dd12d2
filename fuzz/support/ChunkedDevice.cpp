/*
 * Serves a byte array read-only in pieces sized by a xorshift state, seeded from the pattern
 * forced odd so the state never sits at zero.
 */
#include "support/ChunkedDevice.h"

#include <algorithm>
#include <cstring>

ChunkedDevice::ChunkedDevice(QByteArray bytes, quint32 pattern)
    : m_bytes(std::move(bytes))
    , m_pattern(pattern | 1)
{
    // Unbuffered, so each read reaches readData and keeps its piece size.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 ChunkedDevice::bytesAvailable() const
{
    return m_bytes.size() - m_at + QIODevice::bytesAvailable();
}

qint64 ChunkedDevice::readData(char* data, qint64 maxSize)
{
    // A xorshift step picks the next piece: 1 to 4,096 bytes, one in eight 1 to 16 bytes.
    m_pattern ^= m_pattern << 13;
    m_pattern ^= m_pattern >> 17;
    m_pattern ^= m_pattern << 5;
    const qint64 piece = 1 + (m_pattern >> (m_pattern % 8 == 0 ? 28 : 20));
    // Once every byte is out, this returns 0, the end of data.
    const qint64 count = std::min({ maxSize, piece, m_bytes.size() - m_at });
    std::memcpy(data, m_bytes.constData() + m_at, static_cast<size_t>(count));
    m_at += count;
    return count;
}

qint64 ChunkedDevice::writeData(const char*, qint64)
{
    return -1;
}
