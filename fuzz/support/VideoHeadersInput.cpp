/*
 * Reads and writes the byte layout of the video headers fuzz input, and builds the empty
 * configuration record the target needs to restate a byte stream in the MP4 form. compose writes
 * the choice byte and a two-byte size before the extra data and the packet. For the four codecs it
 * knows, parse gives back compose's codec and lengthSize, and the extra data cut to 0xffff bytes.
 * The views parse returns point into the caller's bytes and are valid only as long as those bytes
 * are.
 */
#include "support/VideoHeadersInput.h"

#include <algorithm>

std::optional<VideoHeadersInput> VideoHeadersInput::parse(QByteArrayView bytes)
{
    // Three bytes are the choice byte and the two size bytes.
    if (bytes.size() < 3)
        return std::nullopt;
    VideoHeadersInput input;
    const auto choice = static_cast<quint8>(bytes[0]);
    // From 0xe0 up the low bit is ignored: 0xe5 is MPEG-2 although its lowest bit is set.
    input.codec = choice >= 0xf0 ? AV_CODEC_ID_MPEG4
        : choice >= 0xe0         ? AV_CODEC_ID_MPEG2VIDEO
        : choice & 1             ? AV_CODEC_ID_HEVC
                                 : AV_CODEC_ID_H264;
    // Bits 1 and 2 give 0 to 3, so lengthSize is 1 to 4; choice 0x05 gives (2 & 3) + 1 = 3, with
    // HEVC.
    input.lengthSize = ((choice >> 1) & 3) + 1;
    const qsizetype told = static_cast<quint8>(bytes[1]) << 8 | static_cast<quint8>(bytes[2]);
    const QByteArrayView rest = bytes.sliced(3);
    // A size larger than what follows takes all of it as extra data and leaves an empty packet: a
    // size of 0x0100 with 10 bytes left gives 10 bytes of extra data.
    const qsizetype extradata = std::min(told, rest.size());
    input.extradata = rest.first(extradata);
    input.packet = rest.sliced(extradata);
    return input;
}

QByteArray VideoHeadersInput::compose(
    AVCodecID codec, QByteArrayView extradata, QByteArrayView packet, int lengthSize)
{
    const int codecBits = codec == AV_CODEC_ID_H264 ? 0
        : codec == AV_CODEC_ID_HEVC                 ? 1
        : codec == AV_CODEC_ID_MPEG2VIDEO           ? 0xe0
                                                    : 0xf0;
    QByteArray bytes;
    // compose(HEVC, ..., 2) gives 1 | (1 << 1) = 0x03.
    bytes.append(static_cast<char>(codecBits | ((std::clamp(lengthSize, 1, 4) - 1) << 1)));
    // The size field holds two bytes, so extra data beyond 0xffff is dropped.
    const qsizetype size = std::min<qsizetype>(extradata.size(), 0xffff);
    bytes.append(static_cast<char>(size >> 8));
    bytes.append(static_cast<char>(size & 0xff));
    bytes.append(extradata.first(size).data(), size);
    bytes.append(packet.data(), packet.size());
    return bytes;
}

bool VideoHeadersInput::isByteStream(QByteArrayView data)
{
    // The lengths are given because the literals hold zero bytes.
    return data.startsWith(QByteArrayView("\0\0\1", 3)) || data.startsWith(QByteArrayView("\0\0\0\1", 4));
}

QByteArray VideoHeadersInput::emptyRecord(AVCodecID codec, int lengthSize)
{
    // The top six bits are set and the lowest two hold lengthSize minus one; lengthSize 4 gives
    // 0xff.
    const char lengthBits = static_cast<char>(0xfc | (std::clamp(lengthSize, 1, 4) - 1));
    if (codec == AV_CODEC_ID_HEVC) {
        // Version, the profile and level fields, ..., the length fields' size, no arrays.
        QByteArray record(23, '\0');
        record[0] = 1;
        record[21] = lengthBits;
        return record;
    }
    // Version, profile, compatibility, level, the length fields' size, no SPS, no PPS.
    return QByteArray("\x01\x64\x00\x1f", 4) + lengthBits + QByteArray("\xe0\x00", 2);
}
