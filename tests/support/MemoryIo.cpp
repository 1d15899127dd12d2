/*
 * Hands a QByteArray to FFmpeg through an AVIOContext whose read and seek callbacks receive this
 * object as opaque and share the position m_at; the Options decide how each read and seek behaves.
 */
#include "support/MemoryIo.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>

MemoryIo::MemoryIo(QByteArray bytes)
    : MemoryIo(std::move(bytes), Options())
{
}

MemoryIo::MemoryIo(QByteArray bytes, Options options)
    : m_bytes(std::move(bytes))
    , m_options(options)
{
    auto* buffer = static_cast<unsigned char*>(av_malloc(static_cast<size_t>(m_options.bufferSize)));
    m_io = avio_alloc_context(buffer, m_options.bufferSize, 0, this, &MemoryIo::read, nullptr,
        m_options.seekable ? &MemoryIo::seek : nullptr);
    if (m_io && !m_options.seekable)
        m_io->seekable = 0;
}

MemoryIo::~MemoryIo()
{
    if (m_io) {
        // Frees the context's current buffer, which FFmpeg may have swapped for the one allocated
        // in the constructor.
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
}

int MemoryIo::read(void* opaque, uint8_t* out, int size)
{
    auto* self = static_cast<MemoryIo*>(opaque);
    // With stopAfterReads 2, the third and every later call return AVERROR_EXIT; calls that end in
    // EIO or EOF still count as reads.
    if (self->m_options.stopAfterReads >= 0 && self->m_reads >= self->m_options.stopAfterReads)
        return AVERROR_EXIT;
    ++self->m_reads;
    int64_t count = std::min<int64_t>(size, self->m_bytes.size() - self->m_at);
    if (self->m_options.piece > 0)
        count = std::min<int64_t>(count, self->m_options.piece);
    // Checked before the end of data: with 100 bytes and failAt 50, a read asking 4096 fails whole
    // and gives nothing, while a read ending exactly at 50 succeeds.
    if (self->m_options.failAt >= 0 && self->m_at + count > self->m_options.failAt)
        return AVERROR(EIO);
    if (count <= 0)
        return AVERROR_EOF;
    std::memcpy(out, self->m_bytes.constData() + self->m_at, static_cast<size_t>(count));
    self->m_at += count;
    self->m_given += count;
    return static_cast<int>(count);
}

int64_t MemoryIo::seek(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<MemoryIo*>(opaque);
    const int64_t size
        = self->m_options.claimedSize >= 0 ? self->m_options.claimedSize : self->m_bytes.size();
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += self->m_at;
        break;
    case SEEK_END:
        offset += size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (offset < 0)
        return AVERROR(EINVAL);
    // claimedSize only answers AVSEEK_SIZE and SEEK_END; a seek past the real bytes leaves the
    // position at their end, so the next read gives EOF, yet the asked offset is reported.
    self->m_at = std::min<int64_t>(offset, self->m_bytes.size());
    return offset;
}
