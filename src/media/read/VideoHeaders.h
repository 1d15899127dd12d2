#pragma once

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <QByteArrayView>

// What the parameter sets of an H.264 or HEVC stream, and its first picture, tell of decoding it:
// how many pictures its decoder keeps, and whether threads can share the work on one picture.
// Read from the bytes the container holds (the stream's extra data, in the MP4 form or as a byte
// stream, and its first packet), without a decoder, so that what a decode holds is known before it
// starts. Headers that cannot be read tell nothing; they are the decoder's to refuse.
class VideoHeaders {
public:
    // The pictures the decoder keeps at once: its references, those held back to be shown in
    // order, and the one being decoded. 0 when the headers do not tell (another codec, or no
    // readable sequence parameter set).
    int pictures = 0;
    // Whether slice threads share the work on each picture: an HEVC stream coded in wavefronts
    // (without tiles, which the decoder works through one after another), or an H.264 stream
    // whose first picture comes in several slices. Elsewhere they would decode as one thread.
    bool sliceThreads = false;

    static VideoHeaders read(AVCodecID codec, QByteArrayView extradata, QByteArrayView firstPacket);

    // What the first picture header in a packet of a raw stream (a byte stream of H.264, HEVC,
    // MPEG-1/2 or MPEG-4 Visual video) tells of how the picture stands to the key frame a decoder
    // starts at: for telling which pictures such a decoder leaves out.
    enum class Picture {
        unknown, // no picture header could be read
        // A key frame after which no picture refers to one before it: an H.264 or HEVC IDR
        // picture, an MPEG-1/2 intra picture that opens a closed group of pictures.
        closedKey,
        // Any other picture a decoder can start at: an intra picture (H.264: its first slice),
        // an HEVC CRA or BLA picture.
        intra,
        // An H.264, MPEG-1/2 or MPEG-4 picture predicted from both sides: right after the key
        // frame a decoder starts at, one shown before that key, referring to pictures before it.
        bidirectional,
        // HEVC leading pictures, shown before the key frame they follow: those that refer to
        // pictures before it (RASL), and those decoded from it alone (RADL).
        skippedLeading,
        decodableLeading,
        other,
    };
    static Picture picture(AVCodecID codec, QByteArrayView packet);
};
