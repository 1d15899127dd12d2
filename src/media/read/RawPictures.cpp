#include "media/read/RawPictures.h"

#include <QByteArrayView>
#include <algorithm>

RawPictures::RawPictures(AVCodecID codec)
    : m_codec(codec)
{
}

bool RawPictures::shows(const AVPacket& packet)
{
    const QByteArrayView data(packet.data, packet.data ? packet.size : 0);
    const bool flagged = (packet.flags & AV_PKT_FLAG_KEY) != 0;
    if (m_phase == Phase::on) {
        // Only a key frame's header is read once the stream is under way.
        if (flagged && packet.pos >= 0
            && VideoHeaders::picture(m_codec, data) == VideoHeaders::Picture::closedKey)
            keep({ packet.pos, m_shown });
        ++m_shown;
        return true;
    }
    const VideoHeaders::Picture picture = VideoHeaders::picture(m_codec, data);
    if (m_phase == Phase::beforeKey) {
        // The parser marks the key frames it knows (H.264: IDR pictures and recovery points);
        // a decoder also starts at an intra picture it does not mark.
        const bool key = flagged || picture == VideoHeaders::Picture::closedKey
            || picture == VideoHeaders::Picture::intra;
        if (!key)
            return false;
        m_phase = picture == VideoHeaders::Picture::closedKey ? Phase::on : Phase::leading;
        if (picture == VideoHeaders::Picture::closedKey && packet.pos >= 0)
            keep({ packet.pos, m_shown });
        ++m_shown;
        return true;
    }
    switch (picture) {
    case VideoHeaders::Picture::bidirectional:
    case VideoHeaders::Picture::skippedLeading:
        return false;
    case VideoHeaders::Picture::decodableLeading:
        ++m_shown;
        return true;
    default:
        // The first picture shown after the key frame: nothing after it is left out.
        m_phase = Phase::on;
        if (picture == VideoHeaders::Picture::closedKey && flagged && packet.pos >= 0)
            keep({ packet.pos, m_shown });
        ++m_shown;
        return true;
    }
}

void RawPictures::keep(const Key& key)
{
    if (!m_keys.isEmpty() && key.picture - m_keys.last().picture < m_spacing)
        return;
    if (m_keys.size() == MAX_KEYS) {
        QList<Key> thinned;
        thinned.reserve(MAX_KEYS);
        for (qsizetype i = 0; i < m_keys.size(); i += 2)
            thinned.append(m_keys[i]);
        m_keys = std::move(thinned);
        // Those to come as far apart as those kept are, on average.
        m_spacing = std::max<int64_t>(1, (m_keys.last().picture - m_keys.first().picture) / m_keys.size());
        if (key.picture - m_keys.last().picture < m_spacing)
            return;
    }
    m_keys.append(key);
}
