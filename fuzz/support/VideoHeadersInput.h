#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

extern "C" {
#include <libavcodec/codec_id.h>
}

// The layout of the video_headers target's input, read by the target and written by its seed
// maker: a choice byte, the extra data's size in two bytes (big-endian; capped at what follows),
// the extra data, then the first packet. The choice byte's lowest bit picks H.264 (0) or HEVC (1),
// its next two bits the size of the length fields (1 to 4 bytes) the target writes the packet's
// units with in the MP4 form; from 0xe0 up it picks another codec (0xe0 to 0xef MPEG-2, from 0xf0
// MPEG-4 Part 2).
class VideoHeadersInput {
public:
    AVCodecID codec = AV_CODEC_ID_H264;
    int lengthSize = 4;
    QByteArrayView extradata;
    QByteArrayView packet;

    // None for an input shorter than its first three bytes.
    static std::optional<VideoHeadersInput> parse(QByteArrayView bytes);
    static QByteArray compose(
        AVCodecID codec, QByteArrayView extradata, QByteArrayView packet, int lengthSize = 4);

    // Whether data starts with a start code, as a byte stream does.
    static bool isByteStream(QByteArrayView data);
    // An MP4 configuration record (avcC, hvcC) that holds no parameter sets and tells packets'
    // length fields of `lengthSize` bytes.
    static QByteArray emptyRecord(AVCodecID codec, int lengthSize);
};
