// Fuzzes VideoHeaders::read, the reader of H.264 and HEVC parameter sets that tells what a decoder
// will hold before it starts. An input is laid out as VideoHeadersInput says: a byte choosing the
// codec and the form of the packet's length fields, two bytes telling how many of the rest are the
// stream's extra data (an MP4 configuration record or a byte stream), then the first packet.
//
// Promises checked: what is told stays within what the headers can mean (an H.264 decoder keeps
// 2 to 17 pictures, an HEVC one 1 to 16, another codec's headers tell nothing), and the packet's NAL
// units tell the same whether they come as a byte stream or in the MP4 form after an MP4
// configuration record, with length fields of any size they fit in. The packet is also read as a
// raw stream of the codec the input names, and of MPEG-2 and MPEG-4 Part 2 (the headers of its
// pictures, from which a raw stream's length counts them; see checkPictures).
#include "media/read/RawPictures.h"
#include "media/read/VideoHeaders.h"
#include "support/Promise.h"
#include "support/VideoHeadersInput.h"

#include <QByteArray>
#include <QList>
#include <algorithm>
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
// Whether `data` holds a start code with a byte after it: where a picture header may be read.
bool holdsUnit(QByteArrayView data)
{
    for (qsizetype i = 0; i + 3 < data.size(); ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)
            return true;
    }
    return false;
}

// The kinds of picture the headers of `codec` tell: MPEG-4 has no closed key frame (the reader
// tells none), only HEVC leading pictures, and HEVC no bidirectional kind; another codec none.
bool toldByCodec(AVCodecID codec, VideoHeaders::Picture picture)
{
    using P = VideoHeaders::Picture;
    switch (picture) {
    case P::unknown:
        return true;
    case P::closedKey:
        return codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_HEVC || codec == AV_CODEC_ID_MPEG2VIDEO;
    case P::intra:
    case P::other:
        return codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_HEVC || codec == AV_CODEC_ID_MPEG2VIDEO
            || codec == AV_CODEC_ID_MPEG4;
    case P::bidirectional:
        return codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_MPEG2VIDEO || codec == AV_CODEC_ID_MPEG4;
    case P::skippedLeading:
    case P::decodableLeading:
        return codec == AV_CODEC_ID_HEVC;
    }
    return false;
}

// A packet of the raw stream as the target hands it to the reader.
struct Packet {
    QByteArrayView data;
    int64_t pos = 0;
    bool flagged = false;
};
// What one reading made of it.
struct Read {
    VideoHeaders::Picture picture = VideoHeaders::Picture::unknown;
    bool shown = false;
    int64_t shownBefore = 0; // the pictures counted before it
};

// The same bytes as a raw stream's packets: each from a four-byte start code (00 00 00 01, as the
// first unit of a picture usually has) to the next, the units after three-byte ones belonging to
// it, and the bytes before the first such start code a packet of their own. A packet is flagged as
// a key frame, as a parser flags those it knows, where its last byte is odd.
QList<Packet> packetsOf(QByteArrayView stream)
{
    QList<Packet> packets;
    qsizetype start = 0;
    for (qsizetype at = 1; at <= stream.size(); ++at) {
        const bool startCode = at + 3 < stream.size() && stream[at] == 0 && stream[at + 1] == 0
            && stream[at + 2] == 0 && stream[at + 3] == 1;
        if (!startCode && at < stream.size())
            continue;
        Packet packet;
        packet.data = stream.sliced(start, at - start);
        packet.pos = start;
        packet.flagged = static_cast<quint8>(packet.data.back()) % 2 == 1;
        packets.append(packet);
        start = at;
    }
    return packets;
}

// The raw stream's reading of the same bytes as its packets, for the codec the input names and
// the MPEG codecs as well, whose picture headers the same reader reads: a header tells only the
// kinds of picture its codec has; nothing counts before the first packet a decoder starts at (a
// key frame flagged or read); after it only its leading pictures are left out, and once a picture
// that leads none counts, every packet does; the key frames kept lie in order, within their cap,
// each a closed key frame counted where it stands.
void checkPictures(AVCodecID codec, QByteArrayView stream)
{
    using P = VideoHeaders::Picture;
    QList<AVCodecID> readings { codec };
    for (const AVCodecID mpeg : { AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MPEG4 }) {
        if (!readings.contains(mpeg))
            readings.append(mpeg);
    }
    const QList<Packet> packets = packetsOf(stream);
    for (const AVCodecID reading : readings) {
        const P alone = VideoHeaders::picture(reading, stream);
        Promise::check(toldByCodec(reading, alone), "a picture header tells a kind its codec has");
        Promise::check(alone == P::unknown || holdsUnit(stream), "no picture header without a start code");

        RawPictures pictures(reading);
        QList<Read> reads;
        reads.reserve(packets.size());
        int64_t shown = 0;
        for (const Packet& packet : packets) {
            AVPacket av {};
            av.data = reinterpret_cast<uint8_t*>(const_cast<char*>(packet.data.data()));
            av.size = static_cast<int>(packet.data.size());
            av.pos = packet.pos;
            av.flags = packet.flagged ? AV_PKT_FLAG_KEY : 0;
            Read read;
            read.picture = VideoHeaders::picture(reading, packet.data);
            read.shownBefore = shown;
            read.shown = pictures.shows(av);
            shown += read.shown ? 1 : 0;
            reads.append(read);
        }

        bool started = false; // whether a packet a decoder starts at has come
        bool underWay = false; // whether a picture that leads none has counted since
        for (qsizetype i = 0; i < packets.size(); ++i) {
            const Packet& packet = packets[i];
            const Read& read = reads[i];
            if (!started) {
                const bool key = packet.flagged || read.picture == P::closedKey || read.picture == P::intra;
                Promise::check(read.shown == key, "nothing counts before the first key frame, which does");
                started = key;
                underWay = read.picture == P::closedKey;
            } else if (underWay) {
                Promise::check(read.shown, "once under way, every packet counts");
            } else if (!read.shown) {
                Promise::check(read.picture == P::bidirectional || read.picture == P::skippedLeading,
                    "after the key frame, only its leading pictures are left out");
            } else {
                underWay = read.picture != P::decodableLeading;
            }
        }

        const QList<RawPictures::Key>& keys = pictures.closedKeys();
        Promise::check(keys.size() <= RawPictures::MAX_KEYS, "at most MAX_KEYS key frames kept");
        for (qsizetype i = 1; i < keys.size(); ++i)
            Promise::check(keys[i].pos > keys[i - 1].pos && keys[i].picture > keys[i - 1].picture,
                "the key frames kept lie in order");
        for (const RawPictures::Key& key : keys) {
            const auto packet = std::lower_bound(packets.cbegin(), packets.cend(), key.pos,
                [](const Packet& p, int64_t pos) { return p.pos < pos; });
            const bool found = packet != packets.cend() && packet->pos == key.pos;
            const Read* read = found ? &reads[packet - packets.cbegin()] : nullptr;
            Promise::check(
                read && read->shown && read->picture == P::closedKey && read->shownBefore == key.picture,
                "a key frame kept is a closed key frame counted where it stands");
        }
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
