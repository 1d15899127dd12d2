#pragma once

#include "library/Cancellation.h"
#include "media/read/MeasuredLengths.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include <QHash>
#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

class MediaPool;

// The lengths of media files that only reading them through tells (a raw video stream, counted
// picture by picture; a recording whose header tells none), measured on the media pool once per
// file in a run. Concurrent asks for the same file share one measuring, each waiting for it without
// holding a thread; later asks, and every reader handed the pool's reading(), take the length kept
// (MeasuredLengths), also what a measuring failed with. A work that asks does so in a step of its
// own, holding no memory and no turn, so that nothing waits behind a file being read through.
// Owned by the media pool; asked on the main thread.
class MediaLengths {
public:
    explicit MediaLengths(MediaPool& pool);
    ~MediaLengths();
    MediaLengths(const MediaLengths&) = delete;
    MediaLengths& operator=(const MediaLengths&) = delete;

    // The lengths measured so far.
    MeasuredLengths& kept() { return m_kept; }

    // The length of the file at `path` (InputFile::durationSeconds() of its streams of kind
    // `streams`, or of all of them for AVMEDIA_TYPE_UNKNOWN), kept or measured on the pool. Throws
    // the MediaError measuring ends with; Cancellation::Cancelled at once when `work` is cancelled
    // (the measuring goes on for those still waiting, and stops when nobody is), and when the pool
    // closes.
    QCoro::Task<double> measure(QString path, AVMediaType streams, Cancellation work = {});

private:
    struct Measuring;
    struct Ending;
    struct State;

    MediaPool& m_pool;
    MeasuredLengths m_kept;
    // Shared with the asks waiting, which may resume after the pool is gone.
    std::shared_ptr<State> m_state;
};
