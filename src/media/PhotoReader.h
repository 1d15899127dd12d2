#pragma once

#include "library/Cancellation.h"
#include "media/ImageFile.h"

#include <QImage>
#include <QString>
#include <qcoro/qcorotask.h>

class MediaPool;

// Photos read for the media work (sampling, fitting) on the media pool, within its decode budget:
// the headers are read on the pool, the decode's share of the budget is awaited on the calling
// (main) thread, so that a photo waiting for memory holds no thread and the videos of its batch
// go on meanwhile, and then the photo is decoded on the pool.
class PhotoReader {
public:
    PhotoReader() = delete;

    struct Photo {
        QImage image; // null when it cannot be read
        QString problem; // why
    };

    // ImageFile::read of `path` at the size `sizeFor` gives. Throws Cancellation::Cancelled once
    // `calledOff` is cancelled or the pool is closed: the wait for memory ends, and a decode under
    // way stops at its next row of blocks.
    static QCoro::Task<Photo> read(
        MediaPool& media, QString path, ImageFile::SizeFor sizeFor, Cancellation calledOff);
};
