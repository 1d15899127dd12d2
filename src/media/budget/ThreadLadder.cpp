/*
 * Builds the ordered, duplicate-free list of thread counts to try, wanted first, and ofDecoder
 * keeps only the distinct decoder parts of that list. For ofDecoder(4, true) this gives the usual
 * threads, 4 slice threads, then 3, 2 and 1 frame threads.
 */
#include "media/budget/ThreadLadder.h"

#include <algorithm>

QList<ThreadLadder::Rung> ThreadLadder::of(Rung wanted, bool slices, const KeepUp& keepUp)
{
    wanted.own = std::max(1, wanted.own);
    QList<Rung> rungs { wanted };
    const auto add = [&rungs](Rung rung) {
        if (!rungs.contains(rung))
            rungs << rung;
    };
    const auto keepingUp = [&keepUp](int own) { return Rung { own, { std::max(1, keepUp(own)), false } }; };
    const int decoder = std::max(1, wanted.decoder.count);
    if (slices && decoder > 1) {
        for (int own = wanted.own; own >= 1; --own)
            add({ own, { decoder, true } });
    }
    for (int own = wanted.own - 1; own >= 1; --own)
        add(keepingUp(own));
    // This adds a new rung only when wanted.own is 1, because otherwise the loop above has already
    // reached one.
    add(keepingUp(1));
    return rungs;
}

QList<StreamDecoder::Threads> ThreadLadder::ofDecoder(int usual, bool slices)
{
    usual = std::max(1, usual);
    QList<StreamDecoder::Threads> rungs;
    for (const Rung& rung : of({ usual, usual }, slices, [](int own) { return own; })) {
        if (!rungs.contains(rung.decoder))
            rungs << rung.decoder;
    }
    return rungs;
}
