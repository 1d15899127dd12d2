/*
 * Reads one photo in three steps: a pool task measures from the headers the bytes its decode
 * needs, or why it cannot be read; the coroutine then awaits that many bytes of the decode budget
 * in the background turn; and a second pool task decodes within that share.
 */
#include "media/PhotoReader.h"

#include "media/DecodeBudget.h"
#include "media/MediaPool.h"

#include <memory>

QCoro::Task<PhotoReader::Photo> PhotoReader::read(
    MediaPool& media, QString path, ImageFile::SizeFor sizeFor, Cancellation calledOff)
{
    const DecodeBudget budget = media.decodeBudget();
    const qint64 whole = budget.total();
    auto measure = [=] {
        calledOff.check();
        return ImageFile::need(path, sizeFor, whole);
    };
    const ImageFile::Need need = co_await media.run(std::move(measure));
    // A photo refused by its headers comes back with a null image and the reason, before any
    // budget is taken.
    if (!need.problem.isEmpty()) {
        Photo refused { {}, need.problem };
        co_return refused;
    }
    DecodeBudget::Share taken = co_await budget.take(need.bytes, DecodeBudget::Turn::background, calledOff);
    // Given back as soon as the decode ends, or with the work should the pool drop it unrun.
    const auto share = std::make_shared<DecodeBudget::Share>(std::move(taken));
    auto decode = [=] {
        ImageFile::Limits limits;
        limits.maxBytes = share->bytes();
        limits.stop = [share, calledOff] { return share->stopped() || calledOff.isCancelled(); };
        Photo photo;
        photo.image = ImageFile::read(path, sizeFor, &photo.problem, limits);
        share->release();
        return photo;
    };
    co_return co_await media.run(std::move(decode));
}
