#pragma once

#include "media/read/StreamDecoder.h"

#include <QList>
#include <functional>

// The threads media work with a decoder tries, most wanted first, until the memory they hold
// fits: one ladder for a clip's fitting (a codec job, whose further threads are taken from the
// memory free as its own is granted) and a video frame's grab (whose decoder's threads are
// settled before it waits for its memory), so that the two give way alike. First the usual threads;
// then, where the stream allows them, as many slice threads for the decoder, which hold no more
// pictures than one thread, with fewer and fewer of the work's own threads beside them; then
// fewer of the work's own threads, with the decoder's frame threads that keep up with them; last
// one each.
class ThreadLadder {
public:
    ThreadLadder() = delete;

    struct Rung {
        // The work's own threads: a clip's encoder's; the decoder's, for a decoder alone.
        int own = 1;
        StreamDecoder::Threads decoder;
        bool operator==(const Rung&) const = default;
    };
    // The decoder's frame threads that keep up with a count of the work's own threads.
    using KeepUp = std::function<int(int own)>;

    // The rungs down from `wanted`; `slices`: whether the decoder may work with slice threads (its
    // stream allows them).
    static QList<Rung> of(Rung wanted, bool slices, const KeepUp& keepUp);
    // The rungs of a decoder alone (its own threads are the decoder's): its `usual` frame threads,
    // as many slice threads where `slices`, then fewer frame threads down to one.
    static QList<StreamDecoder::Threads> ofDecoder(int usual, bool slices);
};
