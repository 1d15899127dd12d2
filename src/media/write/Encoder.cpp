/*
 * Wraps an opened codec context and one reusable packet. encode() sends a frame, or a null frame
 * to flush, and then drains every packet the encoder has ready.
 */
#include "media/write/Encoder.h"

#include "media/av/AvLog.h"

Encoder::Encoder(AvCodecContextPtr context, AVDictionary* options)
    : m_context(std::move(context))
    , m_packet(makePacket())
{
    AvLog::limitToErrors();
    const int result = avcodec_open2(m_context.get(), m_context->codec, &options);
    av_dict_free(&options);
    MediaError::check(result, "open encoder");
}

void Encoder::send(const AVFrame* frame)
{
    const int result = avcodec_send_frame(m_context.get(), frame);
    // A frame sent after the flush gets AVERROR_EOF, which is let pass rather than thrown.
    if (result != AVERROR_EOF)
        MediaError::check(result, "encode");
}

bool Encoder::receive()
{
    // Releases whatever the sink left in the previous packet before the packet is reused.
    av_packet_unref(m_packet.get());
    const int result = avcodec_receive_packet(m_context.get(), m_packet.get());
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
        return false;
    MediaError::check(result, "encode");
    return true;
}
