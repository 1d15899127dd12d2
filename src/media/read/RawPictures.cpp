#include "media/read/RawPictures.h"

#include <QByteArrayView>

RawPictures::RawPictures(AVCodecID codec)
    : m_codec(codec)
{
}

bool RawPictures::shows(const AVPacket& packet)
{
    if (m_phase == Phase::on)
        return true;
    const QByteArrayView data(packet.data, packet.data ? packet.size : 0);
    const VideoHeaders::Picture picture = VideoHeaders::picture(m_codec, data);
    if (m_phase == Phase::beforeKey) {
        // The parser marks the key frames it knows (H.264: IDR pictures and recovery points);
        // a decoder also starts at an intra picture it does not mark.
        const bool key = (packet.flags & AV_PKT_FLAG_KEY) || picture == VideoHeaders::Picture::closedKey
            || picture == VideoHeaders::Picture::intra;
        if (!key)
            return false;
        m_phase = picture == VideoHeaders::Picture::closedKey ? Phase::on : Phase::leading;
        return true;
    }
    switch (picture) {
    case VideoHeaders::Picture::bidirectional:
    case VideoHeaders::Picture::skippedLeading:
        return false;
    case VideoHeaders::Picture::decodableLeading:
        return true;
    default:
        // The first picture shown after the key frame: nothing after it is left out.
        m_phase = Phase::on;
        return true;
    }
}
