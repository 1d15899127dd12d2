#pragma once

extern "C" {
#include <libavformat/avio.h>
}

#include <QByteArray>
#include <cstdint>

// An FFmpeg I/O context over bytes in memory, for readers that take one: it can read in short
// pieces, refuse to seek, tell a size other than its own, fail at a place as a disk does (EIO) or
// stop as an interrupt callback stops a read (AVERROR_EXIT).
class MemoryIo {
public:
    struct Options {
        int piece = 0; // the most bytes one read gives; 0: as many as asked
        bool seekable = true;
        int64_t claimedSize = -1; // the size told when asked; -1: the bytes' own
        int64_t failAt = -1; // a read reaching this place fails with EIO; -1: none
        int64_t stopAfterReads = -1; // reads after this many end with AVERROR_EXIT; -1: none
        int bufferSize = 4096;
    };

    explicit MemoryIo(QByteArray bytes);
    MemoryIo(QByteArray bytes, Options options);
    ~MemoryIo();
    MemoryIo(const MemoryIo&) = delete;
    MemoryIo& operator=(const MemoryIo&) = delete;

    AVIOContext* io() const { return m_io; }
    // The bytes the reads gave.
    int64_t bytesGiven() const { return m_given; }

private:
    static int read(void* opaque, uint8_t* out, int size);
    static int64_t seek(void* opaque, int64_t offset, int whence);

    QByteArray m_bytes;
    Options m_options;
    AVIOContext* m_io = nullptr;
    int64_t m_at = 0;
    int64_t m_reads = 0;
    int64_t m_given = 0;
};
