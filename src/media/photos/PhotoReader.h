#pragma once

#include "library/Cancellation.h"
#include "media/budget/MediaBudget.h"
#include "media/photos/ImageFile.h"

#include <QImage>
#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

class MediaPool;

// Photos read for the media work (sampling, fitting) on the media pool, within its memory budget:
// the headers are read on the pool, the decode's share of the budget is awaited on the calling
// (main) thread, so that a photo waiting for memory holds no thread and the videos of its batch
// go on meanwhile, and then the photo is decoded on the pool.
class PhotoReader {
public:
    PhotoReader() = delete;

    struct Photo {
        QImage image; // null when it cannot be read
        QString problem; // why
        // The part of the decode's share still held for the picture and what the caller makes of
        // it; given back when the last copy of the photo goes.
        std::shared_ptr<MediaBudget::Share> held;
    };

    // ImageFile::read of `path` at the size `sizeFor` gives. Of the decode's share, `keep` bytes
    // stay held by the photo once it is decoded (the rest goes back at once); the share is taken
    // in `turn`. Throws Cancellation::Cancelled once `calledOff` is cancelled or the pool is
    // closed: the wait for memory ends, and a decode under way stops at its next row of blocks.
    static QCoro::Task<Photo> read(MediaPool& media, QString path, ImageFile::SizeFor sizeFor,
        Cancellation calledOff, qint64 keep = 0, MediaBudget::Turn turn = MediaBudget::Turn::background);
};
