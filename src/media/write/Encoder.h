#pragma once

#include "media/av/AvPtr.h"

// An opened encoder. Frames go in, packets (timestamps in the encoder's time base) come out to
// a sink.
class Encoder {
public:
    // Opens `context`, configured by the caller, with the encoder's private `options` (consumed).
    // Throws MediaError when the encoder refuses the settings.
    Encoder(AvCodecContextPtr context, AVDictionary* options);

    AVCodecContext* context() const { return m_context.get(); }

    // Encodes `frame`, or flushes at the end when it is null, and hands each packet that comes
    // out to `sink(AVPacket*)`; the sink may take the packet's data (av_packet_move_ref).
    template <typename Sink> void encode(const AVFrame* frame, Sink&& sink)
    {
        send(frame);
        while (receive())
            sink(m_packet.get());
    }

private:
    void send(const AVFrame* frame);
    bool receive();

    AvCodecContextPtr m_context;
    AvPacketPtr m_packet;
};
