/*
 * The muxer context wraps a PendingFile, so all bytes go to the temporary name. The calls must
 * come in order: the constructor, addStream for every stream, begin() for the header, write() for
 * each packet, and finish(), which writes the trailer, closes the file and commits the name.
 * Dropping the object at any point frees the context, and the PendingFile then removes the
 * unfinished file. canConcatenate checks that two streams can be copied into one stream.
 */
#include "media/write/OutputFile.h"

#include "media/av/AvLog.h"
#include "media/av/MediaError.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstring>

OutputFile::OutputFile(
    const QString& path, const char* format, PendingFile::Existing existing, PendingFile::NextName nextName)
    : m_file(path, existing, std::move(nextName))
{
    AvLog::limitToErrors();
    // The "file:" prefix keeps a path that contains a colon from being read as the name of another
    // protocol.
    const QByteArray url = "file:" + m_file.path().toUtf8();
    MediaError::check(
        avformat_alloc_output_context2(&m_context, nullptr, format, url.constData()), "create muxer");
    // The muxer reopens the file to move its index to the front; that goes through the file
    // protocol too.
    m_context->protocol_whitelist = av_strdup("file");
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int result = avio_open2(&m_context->pb, url.constData(), AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
    if (result < 0) {
        // The destructor does not run when the constructor throws, so the context is freed here.
        // The PendingFile member then removes the temporary file.
        close();
        throw MediaError::fromAv(result, QStringLiteral("open ") + path);
    }
}

OutputFile::~OutputFile()
{
    close();
}

void OutputFile::close()
{
    if (!m_context)
        return;
    avio_closep(&m_context->pb);
    avformat_free_context(m_context);
    m_context = nullptr;
}

bool OutputFile::needsGlobalHeader() const
{
    return m_context->oformat->flags & AVFMT_GLOBALHEADER;
}

int OutputFile::addStream(const AVCodecContext* encoder)
{
    AVStream* stream = avformat_new_stream(m_context, nullptr);
    if (!stream)
        throw MediaError::fromAv(AVERROR(ENOMEM), QStringLiteral("add stream"));
    MediaError::check(avcodec_parameters_from_context(stream->codecpar, encoder), "add stream");
    // The muxer may change this time base in begin(). write() rescales every packet to whatever
    // the stream's time base is by then.
    stream->time_base = encoder->time_base;
    return stream->index;
}

int OutputFile::addStream(const AVCodecParameters* parameters, AVRational timeBase)
{
    AVStream* stream = avformat_new_stream(m_context, nullptr);
    if (!stream)
        throw MediaError::fromAv(AVERROR(ENOMEM), QStringLiteral("add stream"));
    MediaError::check(avcodec_parameters_copy(stream->codecpar, parameters), "add stream");
    // The source container's tag may mean something else in this one; let the muxer choose.
    stream->codecpar->codec_tag = 0;
    stream->time_base = timeBase;
    return stream->index;
}

bool OutputFile::canConcatenate(const AVCodecParameters* a, const AVCodecParameters* b)
{
    // Out-of-band parameter sets are compared byte for byte, because a joined stream carries only
    // one copy of them.
    if (a->codec_type != b->codec_type || a->codec_id != b->codec_id || a->format != b->format
        || a->profile != b->profile || a->level != b->level || a->extradata_size != b->extradata_size
        || (a->extradata_size > 0 && std::memcmp(a->extradata, b->extradata, a->extradata_size) != 0)) {
        return false;
    }
    if (a->codec_type == AVMEDIA_TYPE_VIDEO) {
        return a->width == b->width && a->height == b->height
            && av_cmp_q(a->sample_aspect_ratio, b->sample_aspect_ratio) == 0
            && a->color_range == b->color_range && a->color_primaries == b->color_primaries
            && a->color_trc == b->color_trc && a->color_space == b->color_space
            && a->field_order == b->field_order;
    }
    // Any stream that is not video is compared as sound.
    return a->sample_rate == b->sample_rate && av_channel_layout_compare(&a->ch_layout, &b->ch_layout) == 0;
}

void OutputFile::begin(AVDictionary* options)
{
    const int result = avformat_write_header(m_context, &options);
    av_dict_free(&options);
    MediaError::check(result, "write header");
}

void OutputFile::write(AVPacket* packet, int index, AVRational timeBase)
{
    packet->stream_index = index;
    // For example, pts 2 in 1/30 becomes 1024 if the stream's time base is 1/15360.
    av_packet_rescale_ts(packet, timeBase, m_context->streams[index]->time_base);
    MediaError::check(av_interleaved_write_frame(m_context, packet), "write packet");
}

void OutputFile::finish()
{
    MediaError::check(av_write_trailer(m_context), "write trailer");
    // The file is closed here so that its error can be reported. close() then finds pb null and
    // only frees the context.
    const int result = avio_closep(&m_context->pb);
    close();
    MediaError::check(result, "close file");
    // The name is committed only after the trailer and the close have succeeded. Any earlier
    // failure leaves the temporary file for PendingFile to remove.
    m_file.commit();
}
