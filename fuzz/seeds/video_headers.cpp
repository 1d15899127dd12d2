// Seeds of the video_headers target. Real streams: the `ffmpeg` program encodes a few frames with
// libx264 and libx265 in the settings that reach the reader's branches (profiles with scaling
// matrices, 4:4:4, 10 bits, slices, interlacing, HRD parameters, many references, sub-layers,
// wavefronts on and off), once as a byte stream and once in MP4; each gives its extra data and
// first packet as the app reads them (MP4: the configuration record and a packet of length
// fields; byte stream: the parameter sets the parser found and the first packet; and the packet
// alone, its parameter sets inline; and the whole stream). Raw MPEG-1, MPEG-2 and MPEG-4 Part 2
// streams with B pictures, in open and closed groups, also begun inside a group. Hand-made
// shapes: parameter sets with every field at its limit, configuration records that claim more
// than they hold, byte streams of nothing but start codes, zeros or emulation prevention bytes,
// and MPEG headers of every kind, cut short.
#include "support/SeedFolder.h"
#include "support/VideoHeadersInput.h"

#include <QList>
#include <QPair>
#include <algorithm>
#include <stdexcept>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {
// Writes a parameter set's fields bit by bit (the fields of the H.264 and HEVC syntax).
class BitWriter {
public:
    // Up to 64 bits of `value`.
    void bits(int count, quint64 value)
    {
        for (int i = count - 1; i >= 0; --i)
            bit((value >> i) & 1);
    }
    void zeros(int count)
    {
        for (int i = 0; i < count; ++i)
            bit(0);
    }
    void flag(bool value) { bit(value ? 1 : 0); }
    // An unsigned Exp-Golomb code; up to 2^32 - 2, the longest a reader takes (31 zeros).
    void ue(quint64 value)
    {
        const quint64 code = value + 1;
        int length = 0;
        while ((code >> (length + 1)) != 0)
            ++length;
        bits(length, 0);
        bits(length + 1, code);
    }
    void se(qint64 value) { ue(value > 0 ? quint64(2 * value - 1) : quint64(-2 * value)); }
    // The RBSP's stop bit and alignment, then the NAL unit: `header` before the payload, and an
    // emulation prevention byte wherever two zeros are followed by a byte of 3 or less.
    QByteArray unit(QByteArrayView header)
    {
        bit(1);
        while (m_count % 8 != 0)
            bit(0);
        QByteArray out(header.data(), header.size());
        int zeros = 0;
        for (const char c : m_bytes) {
            const auto byte = static_cast<quint8>(c);
            if (zeros >= 2 && byte <= 3) {
                out.append('\3');
                zeros = 0;
            }
            zeros = byte == 0 ? zeros + 1 : 0;
            out.append(c);
        }
        return out;
    }

private:
    void bit(int value)
    {
        if (m_count % 8 == 0)
            m_bytes.append('\0');
        if (value)
            m_bytes[m_bytes.size() - 1] = static_cast<char>(m_bytes.back() | (0x80 >> (m_count % 8)));
        ++m_count;
    }

    QByteArray m_bytes;
    qint64 m_count = 0;
};

constexpr quint64 longestCode = 0xfffffffeULL; // 31 zeros, a one, 31 ones
constexpr qint64 largestSigned = 0x7fffffffLL;

QByteArray startCode()
{
    return QByteArray("\0\0\0\1", 4);
}

QByteArray byteStream(const QList<QByteArray>& units)
{
    QByteArray out;
    for (const QByteArray& unit : units)
        out += startCode() + unit;
    return out;
}

QByteArray withLengths(const QList<QByteArray>& units)
{
    QByteArray out;
    for (const QByteArray& unit : units) {
        const auto size = static_cast<quint32>(unit.size());
        out.append(static_cast<char>(size >> 24));
        out.append(static_cast<char>(size >> 16));
        out.append(static_cast<char>(size >> 8));
        out.append(static_cast<char>(size));
        out += unit;
    }
    return out;
}

// --- H.264 ---

struct H264Sps {
    int profile = 100;
    int level = 31;
    quint64 id = 0;
    quint64 chroma = 1;
    bool scalingLists = false;
    qint64 scalingDelta = 0; // every delta of every list
    quint64 pocType = 0;
    quint64 pocCycle = 0;
    quint64 references = 4;
    quint64 widthInMacroblocks = 19; // less one
    quint64 heightInMapUnits = 14; // less one
    bool framesOnly = true;
    bool cropping = false;
    quint64 crop = 0;
    bool vui = false;
    bool hrd = false;
    quint64 cpbCount = 0; // less one
    bool restriction = false;
    quint64 buffering = 4;
    quint64 otherCodes = 0; // the value of the fields the reader skips
};

QByteArray h264Sps(const H264Sps& sps)
{
    BitWriter w;
    w.bits(8, static_cast<quint64>(sps.profile));
    w.bits(8, 0);
    w.bits(8, static_cast<quint64>(sps.level));
    w.ue(sps.id);
    if (sps.profile == 100 || sps.profile == 110 || sps.profile == 122 || sps.profile == 244) {
        w.ue(sps.chroma);
        if (sps.chroma == 3)
            w.flag(true);
        w.ue(sps.otherCodes); // bit depths
        w.ue(sps.otherCodes);
        w.flag(true);
        w.flag(sps.scalingLists);
        if (sps.scalingLists) {
            for (int list = 0; list < (sps.chroma == 3 ? 12 : 8); ++list) {
                w.flag(true);
                for (int j = 0; j < (list < 6 ? 16 : 64); ++j)
                    w.se(j % 2 ? -sps.scalingDelta : sps.scalingDelta);
            }
        }
    }
    w.ue(sps.otherCodes); // log2_max_frame_num_minus4
    w.ue(sps.pocType);
    if (sps.pocType == 0) {
        w.ue(sps.otherCodes);
    } else if (sps.pocType == 1) {
        w.flag(true);
        w.se(-largestSigned);
        w.se(largestSigned);
        w.ue(sps.pocCycle);
        for (quint64 i = 0; i < std::min<quint64>(sps.pocCycle, 300); ++i)
            w.se(i % 2 ? largestSigned : -largestSigned);
    }
    w.ue(sps.references);
    w.flag(true);
    w.ue(sps.widthInMacroblocks);
    w.ue(sps.heightInMapUnits);
    w.flag(sps.framesOnly);
    if (!sps.framesOnly)
        w.flag(true);
    w.flag(true);
    w.flag(sps.cropping);
    if (sps.cropping) {
        for (int i = 0; i < 4; ++i)
            w.ue(sps.crop);
    }
    w.flag(sps.vui);
    if (sps.vui) {
        w.flag(true); // aspect ratio, extended
        w.bits(8, 255);
        w.bits(32, 0xffffffff);
        w.flag(true); // overscan
        w.flag(true);
        w.flag(true); // video signal type, with colour description
        w.bits(4, 0xf);
        w.flag(true);
        w.bits(24, 0xffffff);
        w.flag(true); // chroma location
        w.ue(sps.otherCodes);
        w.ue(sps.otherCodes);
        w.flag(true); // timing
        w.zeros(65);
        for (int hrd = 0; hrd < 2; ++hrd) {
            w.flag(sps.hrd);
            if (!sps.hrd)
                continue;
            w.ue(sps.cpbCount);
            w.bits(8, 0xff);
            for (quint64 i = 0; i <= std::min<quint64>(sps.cpbCount, 40); ++i) {
                w.ue(sps.otherCodes);
                w.ue(sps.otherCodes);
                w.flag(true);
            }
            w.bits(20, 0xfffff);
        }
        if (sps.hrd)
            w.flag(true);
        w.flag(true);
        w.flag(sps.restriction);
        if (sps.restriction) {
            w.flag(true);
            for (int i = 0; i < 5; ++i)
                w.ue(sps.otherCodes);
            w.ue(sps.buffering);
        }
    }
    return w.unit(QByteArrayView("\x67", 1));
}

QByteArray h264Pps()
{
    BitWriter w;
    w.ue(0);
    w.ue(0);
    w.flag(false);
    w.flag(false);
    w.ue(0);
    w.ue(0);
    w.ue(0);
    w.flag(false);
    w.bits(2, 0);
    w.se(0);
    w.se(0);
    w.se(0);
    w.flag(true);
    w.flag(false);
    w.flag(false);
    return w.unit(QByteArrayView("\x68", 1));
}

// The start of a slice of an IDR picture from macroblock `first` on (the reader looks no further).
QByteArray h264Slice(quint64 first)
{
    BitWriter w;
    w.ue(first);
    w.ue(7);
    w.ue(0);
    w.bits(24, 0x123456);
    return w.unit(QByteArrayView("\x65", 1));
}

// An avcC record holding `sps` and `pps`, with the counts it claims.
QByteArray avcc(const QList<QByteArray>& sps, const QList<QByteArray>& pps, int spsCount, int ppsCount)
{
    QByteArray record("\x01\x64\x00\x1f\xff", 5);
    record.append(static_cast<char>(0xe0 | (spsCount & 0x1f)));
    auto list = [&record](const QList<QByteArray>& units) {
        for (const QByteArray& unit : units) {
            record.append(static_cast<char>(unit.size() >> 8));
            record.append(static_cast<char>(unit.size() & 0xff));
            record += unit;
        }
    };
    list(sps);
    record.append(static_cast<char>(ppsCount));
    list(pps);
    return record;
}

// --- HEVC ---

struct HevcSps {
    int subLayers = 0; // less one
    bool subLayerInfo = false; // for every sub-layer
    quint64 buffering = 4; // less one
    quint64 otherCodes = 0;
    bool conformance = false;
};

QByteArray hevcSps(const HevcSps& sps)
{
    BitWriter w;
    w.bits(4, 0);
    w.bits(3, static_cast<quint64>(sps.subLayers));
    w.flag(true);
    // The general profile (Main, its compatibility flags, progressive frames), then its level.
    w.bits(8, 0x01);
    w.bits(32, 0x60000000);
    w.bits(48, 0x900000000000ULL);
    w.bits(8, 0xff);
    for (int i = 0; i < sps.subLayers; ++i) {
        w.flag(true);
        w.flag(true);
    }
    if (sps.subLayers > 0)
        w.bits(2 * (8 - sps.subLayers), 0);
    for (int i = 0; i < sps.subLayers; ++i) {
        w.zeros(88);
        w.bits(8, 0xff);
    }
    w.ue(sps.otherCodes); // sps_seq_parameter_set_id
    w.ue(3); // chroma_format_idc, with separate planes
    w.flag(true);
    w.ue(sps.otherCodes);
    w.ue(sps.otherCodes);
    w.flag(sps.conformance);
    if (sps.conformance) {
        for (int i = 0; i < 4; ++i)
            w.ue(sps.otherCodes);
    }
    w.ue(sps.otherCodes);
    w.ue(sps.otherCodes);
    w.ue(sps.otherCodes);
    w.flag(sps.subLayerInfo);
    for (int i = sps.subLayerInfo ? 0 : sps.subLayers; i <= sps.subLayers; ++i) {
        w.ue(sps.buffering);
        w.ue(sps.otherCodes);
        w.ue(sps.otherCodes);
    }
    return w.unit(QByteArrayView("\x42\x01", 2));
}

QByteArray hevcPps(bool tiles, bool wavefronts, quint64 codes)
{
    BitWriter w;
    w.ue(codes);
    w.ue(codes);
    w.bits(7, 0x7f);
    w.ue(codes);
    w.ue(codes);
    w.se(-largestSigned);
    w.bits(2, 3);
    w.flag(true);
    w.ue(codes);
    w.se(largestSigned);
    w.se(-largestSigned);
    w.bits(4, 0xf);
    w.flag(tiles);
    w.flag(wavefronts);
    return w.unit(QByteArrayView("\x44\x01", 2));
}

// An hvcC record: the fixed part, then arrays of (type, units).
QByteArray hvcc(const QList<QPair<int, QList<QByteArray>>>& arrays, int claimedArrays, int claimedCount = -1)
{
    QByteArray record(23, '\0');
    record[0] = 1;
    record[21] = static_cast<char>(0xff);
    record[22] = static_cast<char>(claimedArrays);
    for (const auto& [type, units] : arrays) {
        record.append(static_cast<char>(type));
        const int count = claimedCount >= 0 ? claimedCount : static_cast<int>(units.size());
        record.append(static_cast<char>(count >> 8));
        record.append(static_cast<char>(count & 0xff));
        for (const QByteArray& unit : units) {
            record.append(static_cast<char>(unit.size() >> 8));
            record.append(static_cast<char>(unit.size() & 0xff));
            record += unit;
        }
    }
    return record;
}

// --- Streams made by the encoders ---

struct Demuxed {
    QByteArray extradata;
    QByteArray packet;
};

// The video stream's extra data and first packet, as the app's reading of the file gives them.
Demuxed demux(const QString& path)
{
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.toLocal8Bit().constData(), nullptr, nullptr) < 0)
        throw std::runtime_error("cannot open " + path.toStdString());
    Demuxed demuxed;
    AVPacket* packet = av_packet_alloc();
    if (avformat_find_stream_info(context, nullptr) >= 0) {
        const int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        while (index >= 0 && av_read_frame(context, packet) >= 0) {
            if (packet->stream_index == index) {
                const AVCodecParameters* parameters = context->streams[index]->codecpar;
                demuxed.extradata = QByteArray(
                    reinterpret_cast<const char*>(parameters->extradata), parameters->extradata_size);
                demuxed.packet = QByteArray(reinterpret_cast<const char*>(packet->data), packet->size);
                av_packet_unref(packet);
                break;
            }
            av_packet_unref(packet);
        }
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    if (demuxed.packet.isEmpty())
        throw std::runtime_error("no video packet in " + path.toStdString());
    return demuxed;
}

struct Encoding {
    const char* name;
    AVCodecID codec;
    QStringList options;
};

void encoded(SeedFolder& seeds, const Encoding& encoding, int index)
{
    const bool hevc = encoding.codec == AV_CODEC_ID_HEVC;
    const QString raw = QStringLiteral("%1.%2").arg(QLatin1String(encoding.name), hevc ? "hevc" : "h264");
    const QString mp4 = QStringLiteral("%1.mp4").arg(QLatin1String(encoding.name));
    for (const QString& output : { raw, mp4 }) {
        // HEVC in three rows of coding tree blocks: its encoder codes a single row without wavefronts.
        const QString source = hevc ? "testsrc2=size=192x160:rate=25" : "testsrc2=size=96x64:rate=25";
        QStringList arguments { "-v", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v", "4", "-c:v",
            hevc ? "libx265" : "libx264" };
        if (hevc)
            arguments << "-x265-params"
                      << "log-level=none";
        arguments << encoding.options;
        if (output == raw)
            arguments << "-f" << (hevc ? "hevc" : "h264");
        seeds.run(QStringLiteral("ffmpeg"), arguments << seeds.scratch(output));
    }
    const QString name = QLatin1String(hevc ? "hevc-" : "h264-") + QLatin1String(encoding.name);
    const Demuxed inMp4 = demux(seeds.scratch(mp4));
    seeds.add(name + ".mp4-form", VideoHeadersInput::compose(encoding.codec, inMp4.extradata, inMp4.packet));
    const Demuxed inStream = demux(seeds.scratch(raw));
    seeds.add(name + ".byte-stream",
        VideoHeadersInput::compose(encoding.codec, inStream.extradata, inStream.packet, 1 + index % 4));
    seeds.add(
        name + ".inline", VideoHeadersInput::compose(encoding.codec, {}, inStream.packet, 4 - index % 4));
    // The whole stream, its pictures read one after another as a raw stream's.
    seeds.add(name + ".stream", VideoHeadersInput::compose(encoding.codec, {}, seeds.scratchBytes(raw)));
}

void encodedStreams(SeedFolder& seeds)
{
    const QList<Encoding> encodings {
        { "baseline", AV_CODEC_ID_H264, { "-profile:v", "baseline" } },
        { "main-bframes", AV_CODEC_ID_H264, { "-profile:v", "main", "-bf", "3" } },
        { "high-slices", AV_CODEC_ID_H264, { "-x264-params", "slices=4" } },
        { "high-matrices", AV_CODEC_ID_H264, { "-x264-params", "cqm=jvt" } },
        { "high444-matrices", AV_CODEC_ID_H264,
            { "-pix_fmt", "yuv444p", "-profile:v", "high444", "-x264-params", "cqm=jvt" } },
        { "high10", AV_CODEC_ID_H264, { "-pix_fmt", "yuv420p10le" } },
        { "interlaced", AV_CODEC_ID_H264, { "-x264-params", "interlaced=1" } },
        { "refs16", AV_CODEC_ID_H264, { "-refs", "16", "-bf", "0" } },
        { "hrd", AV_CODEC_ID_H264,
            { "-x264-params", "nal-hrd=vbr", "-b:v", "200k", "-maxrate", "200k", "-bufsize", "400k" } },
        { "main", AV_CODEC_ID_HEVC, {} },
        { "no-wavefronts", AV_CODEC_ID_HEVC, { "-x265-params", "log-level=none:wpp=0" } },
        { "main10", AV_CODEC_ID_HEVC, { "-pix_fmt", "yuv420p10le" } },
        { "rext444", AV_CODEC_ID_HEVC, { "-pix_fmt", "yuv444p" } },
        { "sub-layers", AV_CODEC_ID_HEVC, { "-x265-params", "log-level=none:temporal-layers=1" } },
        { "slices", AV_CODEC_ID_HEVC, { "-x265-params", "log-level=none:slices=4" } },
        { "hrd", AV_CODEC_ID_HEVC,
            { "-x265-params", "log-level=none:hrd=1:vbv-bufsize=400:vbv-maxrate=200", "-b:v", "200k" } },
        { "refs-bframes", AV_CODEC_ID_HEVC, { "-x265-params", "log-level=none:ref=6:bframes=8" } },
    };
    for (int i = 0; i < encodings.size(); ++i)
        encoded(seeds, encodings[i], i);
}

// --- MPEG-2 and MPEG-4 Part 2 ---

// Where each unit of a byte stream begins (the byte after its start code), with its first byte.
QList<QPair<qsizetype, quint8>> unitsOf(QByteArrayView stream)
{
    QList<QPair<qsizetype, quint8>> units;
    for (qsizetype i = 0; i + 3 < stream.size(); ++i) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
            units.append({ i + 3, static_cast<quint8>(stream[i + 3]) });
            i += 2;
        }
    }
    return units;
}

// Whether an MPEG unit starting with `code` is a picture's header, or a header that comes before a
// picture (MPEG-2: a sequence or group header; MPEG-4: a visual object sequence, visual object,
// video object or object layer, or a group of planes).
bool isPicture(AVCodecID codec, quint8 code)
{
    return codec == AV_CODEC_ID_MPEG4 ? code == 0xB6 : code == 0x00;
}
bool isHeader(AVCodecID codec, quint8 code)
{
    if (codec == AV_CODEC_ID_MPEG4)
        return code <= 0x2F || code == 0xB0 || code == 0xB3 || code == 0xB5;
    return code == 0xB3 || code == 0xB8;
}

// An MPEG stream as the target splits it into packets: the first unit of each picture (the header
// or picture that follows a picture) after a four-byte start code, the others after three bytes.
QByteArray withPictureStarts(QByteArrayView stream, AVCodecID codec)
{
    const QList<QPair<qsizetype, quint8>> units = unitsOf(stream);
    if (units.isEmpty())
        return stream.toByteArray();
    QByteArray out = stream.first(units.first().first - 3).toByteArray();
    bool picture = true; // whether the packet so far holds a picture: the first unit opens one
    for (qsizetype i = 0; i < units.size(); ++i) {
        const auto [at, code] = units[i];
        const qsizetype end = i + 1 < units.size() ? units[i + 1].first - 3 : stream.size();
        const bool opens = picture && (isPicture(codec, code) || isHeader(codec, code));
        if (opens)
            picture = false;
        picture = picture || isPicture(codec, code);
        out += opens ? QByteArray("\0\0\0\1", 4) : QByteArray("\0\0\1", 3);
        out += stream.sliced(at, end - at);
    }
    return out;
}

// Encoded by the `ffmpeg` program: a dozen pictures in groups of six with B pictures, open and
// closed groups, as the raw streams (.m2v, .m1v, .m4v) a camera or an old capture leaves. Each as
// one packet, in the packets of its pictures, and begun at its second picture (a recording begun
// inside a group: pictures that refer to one before the first key frame).
void mpegStreams(SeedFolder& seeds)
{
    struct Stream {
        const char* name;
        AVCodecID codec;
        QStringList options;
    };
    const QList<Stream> streams {
        { "mpeg2-open-groups", AV_CODEC_ID_MPEG2VIDEO, { "-c:v", "mpeg2video", "-f", "mpeg2video" } },
        { "mpeg2-closed-groups", AV_CODEC_ID_MPEG2VIDEO,
            { "-c:v", "mpeg2video", "-flags", "+cgop", "-sc_threshold", "1000000000", "-f", "mpeg2video" } },
        { "mpeg1", AV_CODEC_ID_MPEG2VIDEO, { "-c:v", "mpeg1video", "-f", "mpeg1video" } },
        { "mpeg4", AV_CODEC_ID_MPEG4, { "-c:v", "mpeg4", "-f", "m4v" } },
        { "mpeg4-closed-groups", AV_CODEC_ID_MPEG4,
            { "-c:v", "mpeg4", "-flags", "+cgop", "-sc_threshold", "1000000000", "-f", "m4v" } },
    };
    for (const Stream& stream : streams) {
        const QString file = QLatin1String(stream.name) + ".raw";
        seeds.run(QStringLiteral("ffmpeg"),
            QStringList { "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25",
                "-frames:v", "12", "-bf", "2", "-g", "6" }
                + stream.options + QStringList { seeds.scratch(file) });
        const QByteArray bytes = seeds.scratchBytes(file);
        const QString name = QLatin1String(stream.name);
        seeds.add(name + ".one-packet", VideoHeadersInput::compose(stream.codec, {}, bytes));
        seeds.add(name + ".pictures",
            VideoHeadersInput::compose(stream.codec, {}, withPictureStarts(bytes, stream.codec)));
        const QList<QPair<qsizetype, quint8>> units = unitsOf(bytes);
        const auto second = std::find_if(units.cbegin(), units.cend(), [&](const auto& unit) {
            return unit.first > units.first().first && isPicture(stream.codec, unit.second)
                && std::any_of(units.cbegin(), units.cend(), [&](const auto& earlier) {
                       return earlier.first < unit.first && isPicture(stream.codec, earlier.second);
                   });
        });
        if (second == units.cend())
            throw std::runtime_error("no second picture in " + file.toStdString());
        seeds.add(name + ".from-second-picture",
            VideoHeadersInput::compose(
                stream.codec, {}, withPictureStarts(bytes.sliced(second->first - 3), stream.codec)));
    }
}

// Hand-made MPEG headers: every kind of picture, of object plane and of group, cut short, and
// packets of nothing but pictures no decoder starts at. A packet's last byte, odd or even, tells the
// target whether it is flagged as a key frame.
void mpegShapes(SeedFolder& seeds)
{
    const QByteArray mpeg2 = QByteArray::fromHex("00000001b3040301"
                                                 "000001b800080040"
                                                 "00000100000801" // a closed group's intra picture
                                                 "0000000100001800" // B
                                                 "0000000100001001" // P
                                                 "00000001b800080000"
                                                 "00000100000802" // an open group's intra picture
                                                 "00000001b80008"
                                                 "0000010000"
                                                 "0000000100");
    seeds.add("mpeg2-every-picture-and-group-cut-short.pictures",
        VideoHeadersInput::compose(AV_CODEC_ID_MPEG2VIDEO, {}, mpeg2));
    const QByteArray mpeg4 = QByteArray::fromHex("00000001b001"
                                                 "00000100"
                                                 "0000012000"
                                                 "000001b3000100"
                                                 "000001b601" // I
                                                 "00000001b641" // P
                                                 "00000001b680" // B
                                                 "00000001b6c1" // S
                                                 "00000001b6");
    seeds.add(
        "mpeg4-every-plane-cut-short.pictures", VideoHeadersInput::compose(AV_CODEC_ID_MPEG4, {}, mpeg4));
    seeds.add("mpeg2-only-b-pictures.pictures",
        VideoHeadersInput::compose(
            AV_CODEC_ID_MPEG2VIDEO, {}, QByteArray::fromHex("0000000100001800").repeated(4000)));
    seeds.add("mpeg4-only-b-planes.pictures",
        VideoHeadersInput::compose(
            AV_CODEC_ID_MPEG4, {}, QByteArray::fromHex("00000001b680").repeated(4000)));
}

// --- Shapes made by hand ---

void h264Shapes(SeedFolder& seeds)
{
    const QByteArray pps = h264Pps();
    auto add = [&seeds, &pps](const QString& name, const H264Sps& sps) {
        const QByteArray unit = h264Sps(sps);
        seeds.add("h264-" + name + ".mp4-form",
            VideoHeadersInput::compose(
                AV_CODEC_ID_H264, avcc({ unit }, { pps }, 1, 1), withLengths({ h264Slice(0) })));
        seeds.add("h264-" + name + ".inline",
            VideoHeadersInput::compose(
                AV_CODEC_ID_H264, {}, byteStream({ unit, pps, h264Slice(0), h264Slice(9) })));
    };
    H264Sps limits;
    limits.profile = 244;
    limits.level = 62;
    limits.id = 31;
    limits.chroma = 3;
    limits.scalingLists = true;
    limits.scalingDelta = 127;
    limits.pocType = 1;
    limits.pocCycle = 255;
    limits.references = 16;
    limits.widthInMacroblocks = 1055; // 16,896 pixels wide
    limits.heightInMapUnits = 1055;
    limits.framesOnly = false;
    limits.cropping = true;
    limits.crop = 8447;
    limits.vui = true;
    limits.hrd = true;
    limits.cpbCount = 31;
    limits.restriction = true;
    limits.buffering = 16;
    limits.otherCodes = 12;
    add("sps-at-the-syntax-limits", limits);

    // Every code as long as a reader takes it.
    H264Sps codes = limits;
    codes.id = codes.chroma = codes.pocCycle = codes.references = codes.widthInMacroblocks
        = codes.heightInMapUnits = codes.crop = codes.cpbCount = codes.buffering = codes.otherCodes
        = longestCode;
    codes.chroma = 3;
    codes.scalingDelta = largestSigned;
    add("sps-longest-codes", codes);

    // The picture size alone at its longest codes, without usability information: the level's
    // table is divided by it.
    H264Sps huge;
    huge.widthInMacroblocks = huge.heightInMapUnits = longestCode;
    huge.framesOnly = false;
    add("sps-largest-picture", huge);

    H264Sps scaling;
    scaling.scalingLists = true;
    scaling.scalingDelta = largestSigned;
    add("sps-scaling-deltas-largest", scaling);

    H264Sps references;
    references.references = 0x80000000ULL;
    add("sps-references-beyond-int", references);
    references.references = 17;
    add("sps-references-17", references);

    H264Sps buffer;
    buffer.vui = true;
    buffer.restriction = true;
    buffer.buffering = 0x80000000ULL;
    add("sps-buffer-beyond-int", buffer);
    buffer.buffering = 0;
    add("sps-buffer-0", buffer);

    H264Sps unknownLevel;
    unknownLevel.level = 255;
    add("sps-unknown-level", unknownLevel);
    H264Sps tinyLevel;
    tinyLevel.level = 9;
    tinyLevel.widthInMacroblocks = tinyLevel.heightInMapUnits = 0;
    add("sps-level-1b-one-macroblock", tinyLevel);

    // One SPS cut at every few bytes.
    const QByteArray whole = h264Sps(limits);
    for (qsizetype cut = 2; cut < whole.size(); cut += std::max<qsizetype>(1, whole.size() / 12)) {
        seeds.add(QStringLiteral("h264-sps-cut-at-%1.inline").arg(cut),
            VideoHeadersInput::compose(AV_CODEC_ID_H264, {}, byteStream({ whole.first(cut) })));
    }

    // Records that claim more than they hold.
    const QByteArray sps = h264Sps(H264Sps());
    seeds.add("h264-avcc-31-sps-255-pps.mp4-form",
        VideoHeadersInput::compose(AV_CODEC_ID_H264,
            avcc(QList<QByteArray>(31, sps), QList<QByteArray>(255, pps), 31, 255),
            withLengths({ h264Slice(3) })));
    QByteArray claims("\x01\x64\x00\x1f\xff\xff\xff\xff", 8);
    seeds.add("h264-avcc-lengths-beyond.mp4-form",
        VideoHeadersInput::compose(AV_CODEC_ID_H264, claims + sps, withLengths({ h264Slice(0) })));
    seeds.add("h264-avcc-no-pps-count.mp4-form",
        VideoHeadersInput::compose(AV_CODEC_ID_H264, avcc({ sps }, {}, 1, 0).chopped(1), QByteArray()));
    for (int lengthSize = 1; lengthSize <= 3; ++lengthSize) {
        QByteArray record = avcc({ sps }, { pps }, 1, 1);
        record[4] = static_cast<char>(0xfc | (lengthSize - 1));
        QByteArray packet;
        for (const QByteArray& unit : { h264Slice(0), h264Slice(40) }) {
            for (int i = lengthSize - 1; i >= 0; --i)
                packet.append(static_cast<char>((unit.size() >> (8 * i)) & 0xff));
            packet += unit;
        }
        seeds.add(QStringLiteral("h264-length-fields-%1.mp4-form").arg(lengthSize),
            VideoHeadersInput::compose(AV_CODEC_ID_H264, record, packet));
    }
    seeds.add("h264-packet-lengths-beyond.mp4-form",
        VideoHeadersInput::compose(
            AV_CODEC_ID_H264, avcc({ sps }, { pps }, 1, 1), QByteArray("\x7f\xff\xff\xff\x65\x88", 6)));
}

void hevcShapes(SeedFolder& seeds)
{
    auto add = [&seeds](const QString& name, const QByteArray& sps, const QByteArray& pps) {
        seeds.add("hevc-" + name + ".mp4-form",
            VideoHeadersInput::compose(
                AV_CODEC_ID_HEVC, hvcc({ { 33, { sps } }, { 34, { pps } } }, 2), withLengths({ pps })));
        seeds.add("hevc-" + name + ".inline",
            VideoHeadersInput::compose(AV_CODEC_ID_HEVC, {}, byteStream({ sps, pps })));
    };
    const QByteArray wavefronts = hevcPps(false, true, 0);
    HevcSps limits;
    limits.subLayers = 6; // seven in all, each with its profile and level
    limits.subLayerInfo = true;
    limits.buffering = 15;
    limits.conformance = true;
    limits.otherCodes = 8;
    add("sps-seven-sub-layers", hevcSps(limits), wavefronts);
    HevcSps codes = limits;
    codes.otherCodes = codes.buffering = longestCode;
    add("sps-longest-codes", hevcSps(codes), hevcPps(true, true, longestCode));
    HevcSps seventeen;
    seventeen.buffering = 16;
    add("sps-buffering-17", hevcSps(seventeen), hevcPps(true, false, 0));
    HevcSps sixteen;
    sixteen.buffering = 15;
    sixteen.subLayers = 7; // beyond the syntax's six
    add("sps-eight-sub-layers", hevcSps(sixteen), hevcPps(false, false, 0));
    const QByteArray whole = hevcSps(limits);
    for (qsizetype cut = 3; cut < whole.size(); cut += std::max<qsizetype>(1, whole.size() / 10)) {
        seeds.add(QStringLiteral("hevc-sps-cut-at-%1.inline").arg(cut),
            VideoHeadersInput::compose(AV_CODEC_ID_HEVC, {}, byteStream({ whole.first(cut), wavefronts })));
    }

    // Records of 255 arrays, each claiming 65,535 units of no bytes; and one claiming more units
    // than it holds.
    QList<QPair<int, QList<QByteArray>>> arrays;
    for (int i = 0; i < 255; ++i)
        arrays.append({ 32 + i % 3, { QByteArray() } });
    seeds.add("hevc-hvcc-255-arrays.mp4-form",
        VideoHeadersInput::compose(AV_CODEC_ID_HEVC, hvcc(arrays, 255, 0xffff), withLengths({ wavefronts })));
    seeds.add("hevc-hvcc-count-beyond.mp4-form",
        VideoHeadersInput::compose(AV_CODEC_ID_HEVC, hvcc({ { 33, { whole } } }, 3, 9), QByteArray()));
}

void byteStreamShapes(SeedFolder& seeds)
{
    const QByteArray sps = h264Sps(H264Sps());
    seeds.add("h264-only-start-codes.inline",
        VideoHeadersInput::compose(AV_CODEC_ID_H264, {}, QByteArray("\0\0\1", 3).repeated(20000)));
    seeds.add("hevc-only-start-codes.byte-stream",
        VideoHeadersInput::compose(AV_CODEC_ID_HEVC, QByteArray("\0\0\0\1", 4).repeated(5000),
            QByteArray("\0\0\1", 3).repeated(5000)));
    seeds.add("h264-zeros.inline",
        VideoHeadersInput::compose(AV_CODEC_ID_H264, {}, startCode() + QByteArray(65536, '\0')));
    seeds.add("h264-emulation-prevention-only.inline",
        VideoHeadersInput::compose(AV_CODEC_ID_H264, {},
            startCode() + QByteArray("\x67", 1) + QByteArray("\0\0\3", 3).repeated(20000)));
    seeds.add("h264-start-codes-in-every-unit.byte-stream",
        VideoHeadersInput::compose(AV_CODEC_ID_H264, byteStream({ sps, sps, sps }),
            byteStream(QList<QByteArray>(2000, h264Slice(1)))));
    seeds.add("other-codec.inline", VideoHeadersInput::compose(AV_CODEC_ID_MPEG4, {}, byteStream({ sps })));

    // A first unit of 256 to 511 bytes: in the MP4 form its length field begins 00 00 01, as a
    // start code does, yet the packet after a configuration record is still read by its lengths.
    const QByteArray sei = QByteArray("\x06\x05", 2) + QByteArray(298, 'x');
    const QList<QByteArray> units { sei, sps, h264Pps(), h264Slice(0), h264Slice(30) };
    seeds.add("h264-first-unit-300-bytes.inline",
        VideoHeadersInput::compose(AV_CODEC_ID_H264, {}, byteStream(units)));
    seeds.add("h264-first-unit-300-bytes.mp4-form",
        VideoHeadersInput::compose(AV_CODEC_ID_H264, avcc({ sps }, { h264Pps() }, 1, 1), withLengths(units)));
    HevcSps hevc;
    hevc.conformance = true;
    const QByteArray hevcSei = QByteArray("\x4e\x01\x05", 3) + QByteArray(400, 'x');
    seeds.add("hevc-first-unit-403-bytes.inline",
        VideoHeadersInput::compose(
            AV_CODEC_ID_HEVC, {}, byteStream({ hevcSei, hevcSps(hevc), hevcPps(false, true, 0) })));
}
} // namespace

void makeSeeds(SeedFolder& seeds)
{
    encodedStreams(seeds);
    h264Shapes(seeds);
    hevcShapes(seeds);
    byteStreamShapes(seeds);
    mpegStreams(seeds);
    mpegShapes(seeds);
}
