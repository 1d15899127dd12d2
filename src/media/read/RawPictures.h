#pragma once

#include "media/read/VideoHeaders.h"

extern "C" {
#include <libavcodec/packet.h>
}

#include <QList>

// Which packets of a raw video stream, read in order from its start, are pictures a reader shows:
// the stream's length counts them, and the decoder gets no others, so that the pictures it gives
// out are those counted, numbered from the first. A stream may begin anywhere (a recording begun
// in the middle of a group of pictures): what comes before its first key frame refers to pictures
// that are not there and is left out, as are the pictures right after that key frame which the
// decoder would leave out when it starts there: those shown before the key frame that refer to
// pictures before it (an open group's leading B pictures; HEVC's RASL pictures). Only the packets
// up to the first that is neither is looked into, and the key frames.
class RawPictures {
public:
    // A closed key frame (VideoHeaders::Picture::closedKey), where reading may start again: every
    // picture decoded before it is shown before every picture from it on, and all of those decode.
    struct Key {
        int64_t pos = 0; // where its packet begins in the file
        int64_t picture = 0; // the number of the first picture shown from it on
        bool operator==(const Key&) const = default;
    };

    explicit RawPictures(AVCodecID codec);

    // Whether `packet`, the next of the stream, is a picture that is shown.
    bool shows(const AVPacket& packet);
    // The most closed key frames kept: a stream of nothing but key frames would otherwise keep
    // one for each of its packets, however many. Beyond it every other one goes, and those that
    // come later are kept as far apart as the rest are.
    static constexpr qsizetype MAX_KEYS = 1024;

    // The closed key frames among the packets so far, in their order, spread over the stream:
    // MAX_KEYS at most.
    const QList<Key>& closedKeys() const { return m_keys; }

private:
    void keep(const Key& key);

    enum class Phase { beforeKey, leading, on };
    AVCodecID m_codec;
    Phase m_phase = Phase::beforeKey;
    int64_t m_shown = 0;
    QList<Key> m_keys;
    // The fewest pictures between two key frames kept.
    int64_t m_spacing = 1;
};
