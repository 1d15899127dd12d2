#include "media/read/VideoHeaders.h"

#include <QByteArray>
#include <algorithm>
#include <functional>
#include <optional>

namespace {
// Reads a parameter set's fields, bit by bit; reading past its end sets `overrun` and gives 0.
class BitReader {
public:
    explicit BitReader(const QByteArray& bytes)
        : m_bytes(bytes)
    {
    }

    bool overrun() const { return m_overrun; }

    quint32 bits(int count)
    {
        quint32 value = 0;
        for (int i = 0; i < count; ++i)
            value = (value << 1) | bit();
        return value;
    }
    bool flag() { return bit() != 0; }
    void skip(int count)
    {
        for (int i = 0; i < count; ++i)
            bit();
    }
    // An unsigned Exp-Golomb code; a code longer than 32 bits counts as damage.
    quint32 ue()
    {
        int zeros = 0;
        while (!bit()) {
            if (m_overrun || ++zeros > 31) {
                m_overrun = true;
                return 0;
            }
        }
        return ((quint32(1) << zeros) - 1) + bits(zeros);
    }
    qint32 se()
    {
        const quint32 code = ue();
        return code & 1 ? qint32((code + 1) / 2) : -qint32(code / 2);
    }

private:
    quint32 bit()
    {
        if (m_position >= qint64(m_bytes.size()) * 8) {
            m_overrun = true;
            return 0;
        }
        const auto byte = static_cast<quint8>(m_bytes[m_position / 8]);
        const quint32 value = (byte >> (7 - m_position % 8)) & 1;
        ++m_position;
        return value;
    }

    const QByteArray& m_bytes;
    qint64 m_position = 0;
    bool m_overrun = false;
};

// A NAL unit's payload without its emulation prevention bytes (the 3 of each 00 00 03).
QByteArray payload(QByteArrayView nal)
{
    QByteArray out;
    out.reserve(nal.size());
    int zeros = 0;
    for (const char c : nal) {
        const auto byte = static_cast<quint8>(c);
        if (zeros >= 2 && byte == 3) {
            zeros = 0;
            continue;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        out.append(c);
    }
    return out;
}

using NalVisitor = std::function<void(QByteArrayView nal)>;

bool isByteStream(QByteArrayView data)
{
    return data.startsWith(QByteArrayView("\0\0\1", 3)) || data.startsWith(QByteArrayView("\0\0\0\1", 4));
}

// The NAL units of a byte stream (each after a 00 00 01 start code).
void eachInByteStream(QByteArrayView data, const NalVisitor& visit)
{
    qsizetype start = -1;
    qsizetype i = 0;
    while (i + 2 < data.size()) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (start >= 0) {
                qsizetype end = i;
                while (end > start && data[end - 1] == 0)
                    --end;
                visit(data.sliced(start, end - start));
            }
            i += 3;
            start = i;
            continue;
        }
        ++i;
    }
    if (start >= 0 && start < data.size())
        visit(data.sliced(start));
}

// Where each unit of a byte stream begins: the byte after each 00 00 01 start code, in order,
// until `visit` yields false.
void eachStartCode(QByteArrayView data, const std::function<bool(qsizetype at)>& visit)
{
    for (qsizetype i = 0; i + 2 < data.size(); ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            i += 3;
            if (i >= data.size() || !visit(i))
                return;
        }
    }
}

// The NAL units of an MP4 sample: each after its length in `lengthSize` bytes.
void eachWithLengths(QByteArrayView data, int lengthSize, const NalVisitor& visit)
{
    qsizetype at = 0;
    while (at + lengthSize <= data.size()) {
        qsizetype length = 0;
        for (int i = 0; i < lengthSize; ++i)
            length = (length << 8) | static_cast<quint8>(data[at + i]);
        at += lengthSize;
        if (length <= 0 || length > data.size() - at)
            return;
        visit(data.sliced(at, length));
        at += length;
    }
}

// Each NAL unit in a list of 16-bit lengths and units, as the MP4 configuration records hold them;
// yields where the list ends, or nothing when it runs past the data.
std::optional<qsizetype> eachListed(QByteArrayView data, qsizetype at, int count, const NalVisitor& visit)
{
    for (int i = 0; i < count; ++i) {
        if (at + 2 > data.size())
            return std::nullopt;
        const qsizetype length = (static_cast<quint8>(data[at]) << 8) | static_cast<quint8>(data[at + 1]);
        at += 2;
        if (length > data.size() - at)
            return std::nullopt;
        visit(data.sliced(at, length));
        at += length;
    }
    return at;
}

// --- H.264 ---

// The most macroblocks a decoder of each level keeps in its buffer (the levels' table of limits).
int h264MaxDpbMacroblocks(int levelIdc)
{
    static const std::pair<int, int> levels[] = { { 9, 396 }, { 10, 396 }, { 11, 900 }, { 12, 2376 },
        { 13, 2376 }, { 20, 2376 }, { 21, 4752 }, { 22, 8100 }, { 30, 8100 }, { 31, 18000 }, { 32, 20480 },
        { 40, 32768 }, { 41, 32768 }, { 42, 34816 }, { 50, 110400 }, { 51, 184320 }, { 52, 184320 },
        { 60, 696320 }, { 61, 696320 }, { 62, 696320 } };
    for (const auto& [level, macroblocks] : levels) {
        if (level == levelIdc)
            return macroblocks;
    }
    return 0;
}

void skipH264Hrd(BitReader& reader)
{
    const quint32 count = reader.ue() + 1;
    reader.skip(8);
    for (quint32 i = 0; i < count && i < 32 && !reader.overrun(); ++i) {
        reader.ue();
        reader.ue();
        reader.skip(1);
    }
    reader.skip(20);
}

// From a sequence parameter set: the size of its decoded picture buffer (its references and the
// pictures held back to be shown in order), as its usability information tells, else as the
// level allows for its picture size; plus the picture being decoded.
std::optional<int> h264Pictures(const QByteArray& sps)
{
    BitReader reader(sps);
    reader.skip(8); // the NAL header
    const quint32 profile = reader.bits(8);
    reader.skip(8);
    const int level = static_cast<int>(reader.bits(8));
    reader.ue(); // seq_parameter_set_id
    static const quint32 highProfiles[] = { 100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135 };
    if (std::find(std::begin(highProfiles), std::end(highProfiles), profile) != std::end(highProfiles)) {
        const quint32 chroma = reader.ue();
        if (chroma == 3)
            reader.skip(1);
        reader.ue();
        reader.ue();
        reader.skip(1);
        if (reader.flag()) { // scaling matrices
            for (int list = 0; list < (chroma == 3 ? 12 : 8) && !reader.overrun(); ++list) {
                if (!reader.flag())
                    continue;
                const int size = list < 6 ? 16 : 64;
                int last = 8;
                int next = 8;
                for (int j = 0; j < size && !reader.overrun(); ++j) {
                    // Modulo 256 as the syntax defines it, in 64 bits: a damaged delta may be
                    // up to 2^31 in size.
                    if (next != 0)
                        next = static_cast<int>((last + qint64(reader.se())) & 0xff);
                    last = next == 0 ? last : next;
                }
            }
        }
    }
    reader.ue(); // log2_max_frame_num_minus4
    const quint32 pocType = reader.ue();
    if (pocType == 0) {
        reader.ue();
    } else if (pocType == 1) {
        reader.skip(1);
        reader.se();
        reader.se();
        const quint32 cycle = reader.ue();
        for (quint32 i = 0; i < cycle && i < 256 && !reader.overrun(); ++i)
            reader.se();
    }
    const quint32 references = reader.ue();
    reader.skip(1);
    const qint64 widthInMacroblocks = reader.ue() + 1;
    const qint64 heightInMapUnits = reader.ue() + 1;
    const bool framesOnly = reader.flag();
    if (!framesOnly)
        reader.skip(1);
    reader.skip(1);
    if (reader.flag()) { // cropping
        for (int i = 0; i < 4; ++i)
            reader.ue();
    }
    std::optional<quint32> buffer;
    if (reader.flag()) { // usability information
        if (reader.flag() && reader.bits(8) == 255)
            reader.skip(32);
        if (reader.flag())
            reader.skip(1);
        if (reader.flag()) {
            reader.skip(4);
            if (reader.flag())
                reader.skip(24);
        }
        if (reader.flag()) {
            reader.ue();
            reader.ue();
        }
        if (reader.flag())
            reader.skip(65);
        const bool nalHrd = reader.flag();
        if (nalHrd)
            skipH264Hrd(reader);
        const bool vclHrd = reader.flag();
        if (vclHrd)
            skipH264Hrd(reader);
        if (nalHrd || vclHrd)
            reader.skip(1);
        reader.skip(1);
        if (reader.flag()) { // bitstream restriction
            reader.skip(1);
            for (int i = 0; i < 5; ++i) // up to max_num_reorder_frames
                reader.ue();
            buffer = reader.ue();
        }
    }
    if (reader.overrun() || references > 16)
        return std::nullopt;
    if (!buffer) {
        // Divided by each side in turn (the same quotient): their product may not fit in 64 bits.
        const int levelLimit = h264MaxDpbMacroblocks(level);
        buffer = levelLimit > 0
            ? quint32(levelLimit / widthInMacroblocks / heightInMapUnits / (framesOnly ? 1 : 2))
            : 16;
    }
    return static_cast<int>(std::clamp<quint32>(std::max(*buffer, references), 1, 16)) + 1;
}

// Whether a slice begins after the picture's first macroblock: the picture has several slices.
bool h264LaterSlice(QByteArrayView nal)
{
    const int type = static_cast<quint8>(nal[0]) & 0x1f;
    if (type != 1 && type != 5)
        return false;
    const QByteArray bytes = payload(nal.first(std::min<qsizetype>(nal.size(), 16)));
    BitReader reader(bytes);
    reader.skip(8);
    const quint32 firstMacroblock = reader.ue();
    return !reader.overrun() && firstMacroblock > 0;
}

// The type of an H.264 slice (P, B, I, SP, SI: 0 to 4) as its header names it; none when it
// cannot be read.
std::optional<quint32> h264SliceType(QByteArrayView nal)
{
    const QByteArray bytes = payload(nal.first(std::min<qsizetype>(nal.size(), 16)));
    BitReader reader(bytes);
    reader.skip(8);
    reader.ue(); // first_mb_in_slice
    const quint32 sliceType = reader.ue();
    if (reader.overrun())
        return std::nullopt;
    return sliceType % 5;
}

// --- HEVC ---

// From a sequence parameter set: the size of the decoded picture buffer of its highest sub-layer,
// which counts the picture being decoded.
std::optional<int> hevcPictures(const QByteArray& sps)
{
    BitReader reader(sps);
    reader.skip(16); // the NAL header
    reader.skip(4);
    const int subLayers = static_cast<int>(reader.bits(3));
    reader.skip(1);
    // profile_tier_level: the general part, then the sub-layers'.
    reader.skip(88);
    reader.skip(8);
    bool profilePresent[8] = {};
    bool levelPresent[8] = {};
    for (int i = 0; i < subLayers; ++i) {
        profilePresent[i] = reader.flag();
        levelPresent[i] = reader.flag();
    }
    if (subLayers > 0)
        reader.skip(2 * (8 - subLayers));
    for (int i = 0; i < subLayers; ++i) {
        if (profilePresent[i])
            reader.skip(88);
        if (levelPresent[i])
            reader.skip(8);
    }
    reader.ue(); // sps_seq_parameter_set_id
    if (reader.ue() == 3) // chroma_format_idc
        reader.skip(1);
    reader.ue();
    reader.ue();
    if (reader.flag()) { // conformance window
        for (int i = 0; i < 4; ++i)
            reader.ue();
    }
    reader.ue();
    reader.ue();
    reader.ue();
    const bool everySubLayer = reader.flag();
    quint32 buffering = 0;
    for (int i = everySubLayer ? 0 : subLayers; i <= subLayers; ++i) {
        buffering = reader.ue() + 1;
        reader.ue();
        reader.ue();
    }
    if (reader.overrun() || buffering > 16)
        return std::nullopt;
    return static_cast<int>(buffering);
}

// From a picture parameter set: whether its pictures are coded in wavefronts without tiles.
std::optional<bool> hevcWavefronts(const QByteArray& pps)
{
    BitReader reader(pps);
    reader.skip(16);
    reader.ue();
    reader.ue();
    reader.skip(7);
    reader.ue();
    reader.ue();
    reader.se();
    reader.skip(2);
    if (reader.flag()) // cu_qp_delta_enabled_flag
        reader.ue();
    reader.se();
    reader.se();
    reader.skip(4);
    const bool tiles = reader.flag();
    const bool wavefronts = reader.flag();
    if (reader.overrun())
        return std::nullopt;
    return wavefronts && !tiles;
}
} // namespace

VideoHeaders VideoHeaders::read(AVCodecID codec, QByteArrayView extradata, QByteArrayView firstPacket)
{
    VideoHeaders told;
    const bool h264 = codec == AV_CODEC_ID_H264;
    if (!h264 && codec != AV_CODEC_ID_HEVC)
        return told;

    bool laterSlice = false;
    std::optional<bool> wavefronts;
    const NalVisitor visit = [&](QByteArrayView nal) {
        if (nal.size() < 2)
            return;
        if (h264) {
            const int type = static_cast<quint8>(nal[0]) & 0x1f;
            if (type == 7 && told.pictures == 0) {
                if (const std::optional<int> pictures = h264Pictures(payload(nal)))
                    told.pictures = *pictures;
            }
            laterSlice = laterSlice || h264LaterSlice(nal);
            return;
        }
        const int type = (static_cast<quint8>(nal[0]) >> 1) & 0x3f;
        if (type == 33 && told.pictures == 0) {
            if (const std::optional<int> pictures = hevcPictures(payload(nal)))
                told.pictures = *pictures;
        } else if (type == 34 && !wavefronts) {
            wavefronts = hevcWavefronts(payload(nal));
        }
    };

    // The configuration record of the MP4 form, which also tells the packets' length fields.
    std::optional<int> lengthSize;
    if (isByteStream(extradata)) {
        eachInByteStream(extradata, visit);
    } else if (h264 && extradata.size() >= 7 && extradata[0] == 1) {
        lengthSize = (static_cast<quint8>(extradata[4]) & 3) + 1;
        const std::optional<qsizetype> afterSps
            = eachListed(extradata, 6, static_cast<quint8>(extradata[5]) & 0x1f, visit);
        if (afterSps && *afterSps < extradata.size())
            eachListed(extradata, *afterSps + 1, static_cast<quint8>(extradata[*afterSps]), visit);
    } else if (!h264 && extradata.size() >= 23 && extradata[0] == 1) {
        lengthSize = (static_cast<quint8>(extradata[21]) & 3) + 1;
        std::optional<qsizetype> at = 23;
        for (int array = 0; array < static_cast<quint8>(extradata[22]) && at && *at + 3 <= extradata.size();
             ++array) {
            const int count
                = (static_cast<quint8>(extradata[*at + 1]) << 8) | static_cast<quint8>(extradata[*at + 2]);
            at = eachListed(extradata, *at + 3, count, visit);
        }
    }
    // After a configuration record the packet is in the MP4 form, whatever its first bytes: the
    // length field of a first unit of 256 to 511 bytes begins as a start code does.
    if (!lengthSize && isByteStream(firstPacket))
        eachInByteStream(firstPacket, visit);
    else
        eachWithLengths(firstPacket, lengthSize.value_or(4), visit);

    told.sliceThreads = h264 ? laterSlice : wavefronts.value_or(false);
    return told;
}

VideoHeaders::Picture VideoHeaders::picture(AVCodecID codec, QByteArrayView packet)
{
    Picture found = Picture::unknown;
    // MPEG-1/2: whether the group of pictures the picture opens is closed.
    bool closedGroup = false;
    // Only the units up to the first picture's header are looked at: parameter sets, SEI, group
    // headers and delimiters come before it.
    const auto visit = [&](qsizetype at) {
        const QByteArrayView unit = packet.sliced(at);
        const auto byte = [&unit](qsizetype i) { return static_cast<quint8>(unit[i]); };
        switch (codec) {
        case AV_CODEC_ID_H264: {
            const int type = byte(0) & 0x1f;
            if (type == 5) {
                found = Picture::closedKey;
            } else if (type == 1 || type == 2) { // a slice, or a slice's first partition
                const std::optional<quint32> slice = h264SliceType(unit);
                found = !slice    ? Picture::unknown
                    : *slice == 1 ? Picture::bidirectional
                    : *slice >= 2 ? Picture::intra
                                  : Picture::other;
            } else {
                return true;
            }
            return false;
        }
        case AV_CODEC_ID_HEVC: {
            const int type = (byte(0) >> 1) & 0x3f;
            if (type >= 32) // not a slice
                return true;
            if (type == 19 || type == 20)
                found = Picture::closedKey;
            else if (type >= 16 && type <= 21)
                found = Picture::intra;
            else if (type == 8 || type == 9)
                found = Picture::skippedLeading;
            else if (type == 6 || type == 7)
                found = Picture::decodableLeading;
            else
                found = Picture::other;
            return false;
        }
        case AV_CODEC_ID_MPEG1VIDEO:
        case AV_CODEC_ID_MPEG2VIDEO:
            // A group's header: 25 bits of time code, then closed_gop.
            if (byte(0) == 0xB8 && unit.size() >= 5) {
                closedGroup = (byte(4) >> 6) & 1;
                return true;
            }
            // A picture's header: 10 bits of temporal reference, then its coding type.
            if (byte(0) == 0x00 && unit.size() >= 3) {
                const int type = (byte(2) >> 3) & 7;
                found = type == 1 ? (closedGroup ? Picture::closedKey : Picture::intra)
                    : type == 3   ? Picture::bidirectional
                                  : Picture::other;
                return false;
            }
            return true;
        case AV_CODEC_ID_MPEG4:
            // A video object plane's header: its coding type in the first two bits.
            if (byte(0) == 0xB6 && unit.size() >= 2) {
                const int type = byte(1) >> 6;
                found = type == 0 ? Picture::intra : type == 2 ? Picture::bidirectional : Picture::other;
                return false;
            }
            return true;
        default:
            return false;
        }
    };
    eachStartCode(packet, visit);
    return found;
}
