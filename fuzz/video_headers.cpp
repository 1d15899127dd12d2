// Fuzzes VideoHeaders::read, the reader of H.264 and HEVC parameter sets that tells what a decoder
// will hold before it starts. An input is laid out as VideoHeadersInput says: a byte choosing the
// codec and the form of the packet's length fields, two bytes telling how many of the rest are the
// stream's extra data (an MP4 configuration record or a byte stream), then the first packet.
//
// Promises checked: what is told stays within what the headers can mean (an H.264 decoder keeps
// 2 to 17 pictures, an HEVC one 1 to 16, another codec's headers tell nothing), and the packet's NAL
// units tell the same whether they come as a byte stream or in the MP4 form after an MP4
// configuration record, with length fields of any size they fit in. The packet is also read as a
// raw stream's pictures (their headers, which a raw stream's length counts): no more are counted
// than there are packets, and the key frames kept lie in order, within their cap.
#include "media/read/RawPictures.h"
#include "media/read/VideoHeaders.h"
#include "support/Promise.h"
#include "support/VideoHeadersInput.h"

#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>

namespace {
// The NAL units of a byte stream as the reader splits one: from each start code (00 00 01) to the
// next, less the zero bytes before that next one (a four-byte start code's first byte, or
// trailing zeros); the last unit runs to the end of the data.
QList<QByteArrayView> unitsOfByteStream(QByteArrayView data)
{
    QList<QByteArrayView> units;
    qsizetype start = -1;
    for (qsizetype i = 0; i + 2 < data.size();) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) {
            ++i;
            continue;
        }
        if (start >= 0) {
            qsizetype end = i;
            while (end > start && data[end - 1] == 0)
                --end;
            units.append(data.sliced(start, end - start));
        }
        i += 3;
        start = i;
    }
    if (start >= 0 && start < data.size())
        units.append(data.sliced(start));
    return units;
}

// The same units in the MP4 form, each after its length in `lengthSize` bytes; none when one is
// too long for such a field. Empty units are left out: an MP4 sample has none (a zero length ends
// its reading).
std::optional<QByteArray> inMp4Form(const QList<QByteArrayView>& units, int lengthSize)
{
    QByteArray out;
    for (const QByteArrayView unit : units) {
        if (unit.isEmpty())
            continue;
        if (lengthSize < 4 && unit.size() >= (qsizetype(1) << (8 * lengthSize)))
            return std::nullopt;
        for (int i = lengthSize - 1; i >= 0; --i)
            out.append(static_cast<char>((unit.size() >> (8 * i)) & 0xff));
        out.append(unit.data(), unit.size());
    }
    return out;
}

void checkTold(AVCodecID codec, const VideoHeaders& told)
{
    switch (codec) {
    case AV_CODEC_ID_H264:
        Promise::check(told.pictures == 0 || (told.pictures >= 2 && told.pictures <= 17),
            "an H.264 decoder keeps 2 to 17 pictures");
        break;
    case AV_CODEC_ID_HEVC:
        Promise::check(told.pictures >= 0 && told.pictures <= 16, "an HEVC decoder keeps 1 to 16 pictures");
        break;
    default:
        Promise::check(told.pictures == 0 && !told.sliceThreads, "another codec's headers tell nothing");
        break;
    }
}
// The raw stream's reading of the same bytes as its packets, one from each start code on (as a
// parser splits them, and flagged as key frames by turns): the pictures it counts are packets, and
// the key frames it keeps lie in order, within their cap. For the MPEG codecs as well, whose
// picture headers the same reader reads.
void checkPictures(AVCodecID codec, QByteArrayView stream)
{
    for (const AVCodecID reading : { codec, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MPEG4 }) {
        const VideoHeaders::Picture alone = VideoHeaders::picture(reading, stream);
        Promise::check(alone >= VideoHeaders::Picture::unknown && alone <= VideoHeaders::Picture::other,
            "a picture header tells one of its kinds");
        RawPictures pictures(reading);
        int64_t packets = 0;
        int64_t shown = 0;
        qsizetype start = 0;
        for (qsizetype at = 1; at <= stream.size(); ++at) {
            const bool startCode
                = at + 2 < stream.size() && stream[at] == 0 && stream[at + 1] == 0 && stream[at + 2] == 1;
            if (!startCode && at < stream.size())
                continue;
            const QByteArrayView piece = stream.sliced(start, at - start);
            AVPacket packet {};
            packet.data = reinterpret_cast<uint8_t*>(const_cast<char*>(piece.data()));
            packet.size = static_cast<int>(piece.size());
            packet.pos = start;
            packet.flags = packets % 2 ? 0 : AV_PKT_FLAG_KEY;
            shown += pictures.shows(packet) ? 1 : 0;
            ++packets;
            start = at;
        }
        Promise::check(shown <= packets, "no more pictures counted than packets");
        const QList<RawPictures::Key>& keys = pictures.closedKeys();
        Promise::check(keys.size() <= RawPictures::MAX_KEYS, "at most MAX_KEYS key frames kept");
        for (qsizetype i = 1; i < keys.size(); ++i)
            Promise::check(keys[i].pos > keys[i - 1].pos && keys[i].picture > keys[i - 1].picture,
                "the key frames kept lie in order");
        Promise::check(
            keys.isEmpty() || keys.last().picture < shown, "a key frame kept is a picture counted");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<VideoHeadersInput> input
        = VideoHeadersInput::parse(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!input)
        return 0;
    const VideoHeaders told = VideoHeaders::read(input->codec, input->extradata, input->packet);
    checkTold(input->codec, told);
    checkPictures(input->codec, input->packet);

    // A packet that is a byte stream, without extra data: the same units in the MP4 form, after a
    // configuration record that holds no parameter sets, tell the same.
    if (!input->extradata.isEmpty() || !VideoHeadersInput::isByteStream(input->packet))
        return 0;
    const std::optional<QByteArray> mp4 = inMp4Form(unitsOfByteStream(input->packet), input->lengthSize);
    if (!mp4)
        return 0;
    const QByteArray record = VideoHeadersInput::emptyRecord(input->codec, input->lengthSize);
    const VideoHeaders again = VideoHeaders::read(input->codec, record, *mp4);
    checkTold(input->codec, again);
    Promise::check(again.pictures == told.pictures && again.sliceThreads == told.sliceThreads,
        "a packet tells the same as a byte stream and in the MP4 form");
    return 0;
}
