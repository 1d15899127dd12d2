/*
 * Reads a photo in three steps. First, on the pool, it checks for cancellation and measures what
 * decoding `path` would need against the budget's total. Next, in this coroutine, it awaits a
 * share of the larger of that need and `keep`. Last, on the pool, it decodes within that share. A
 * refusal from the measurement returns a null image with its reason and takes no memory.
 */
#include "media/photos/PhotoReader.h"

#include "media/budget/MediaBudget.h"
#include "media/budget/MediaPool.h"

#include <algorithm>
#include <memory>

QCoro::Task<PhotoReader::Photo> PhotoReader::read(MediaPool& media, QString path, ImageFile::SizeFor sizeFor,
    Cancellation calledOff, qint64 keep, MediaBudget::Turn turn)
{
    const MediaBudget budget = media.memory();
    const qint64 whole = budget.total();
    auto measure = [=] {
        calledOff.check();
        return ImageFile::need(path, sizeFor, whole);
    };
    const ImageFile::Need need = co_await media.run(std::move(measure));
    if (!need.problem.isEmpty()) {
        Photo refused { {}, need.problem, nullptr };
        co_return refused;
    }
    MediaBudget::Share taken = co_await budget.take(std::max(need.bytes, keep), turn, calledOff);
    // Given back as soon as the decode ends, or with the work should the pool drop it unrun.
    const auto share = std::make_shared<MediaBudget::Share>(std::move(taken));
    auto decode = [=] {
        ImageFile::Limits limits;
        limits.maxBytes = share->bytes();
        limits.stop = [share, calledOff] { return share->stopped() || calledOff.isCancelled(); };
        Photo photo;
        photo.image = ImageFile::read(path, sizeFor, &photo.problem, limits);
        // A decoded image keeps `keep` bytes of the share and a failed one keeps none; the rest
        // goes back before the photo leaves the pool.
        share->shrink(photo.image.isNull() ? 0 : keep);
        photo.held = share;
        return photo;
    };
    co_return co_await media.run(std::move(decode));
}
