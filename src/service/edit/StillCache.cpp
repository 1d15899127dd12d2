#include "service/edit/StillCache.h"

#include "library/DomainError.h"
#include "library/OffThread.h"
#include "media/budget/MediaPool.h"
#include "media/budget/MemoryCost.h"
#include "media/photos/ImageFile.h"
#include "media/read/FrameGrabber.h"
#include "service/edit/MediaType.h"

#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <type_traits>
#include <vector>

struct StillCache::Job {
    struct Waiter {
        QObject* raw = nullptr; // told apart when it is destroyed
        QPointer<QObject> receiver;
        bool bound = false;
        Delivery deliver;
        QMetaObject::Connection watch;
    };
    // Cancelled on the main thread when every receiver has gone or the cache closes: a decode not
    // started does not start, a wait for memory ends, and a photo's decode stops at its next row.
    Cancellation calledOff;
    std::vector<Waiter> waiters;
};

StillCache::StillCache(qint64 byteLimit, int threads, QObject* parent)
    : StillCache(MediaBudget(), byteLimit, threads, parent)
{
}

StillCache::StillCache(MediaBudget budget, qint64 byteLimit, int threads, QObject* parent)
    : StillCache(std::move(budget), nullptr, byteLimit, threads, parent)
{
}

StillCache::StillCache(MediaPool& media, qint64 byteLimit, int threads, QObject* parent)
    : StillCache(media.memory(), &media.lengths().kept(), byteLimit, threads, parent)
{
}

StillCache::StillCache(
    MediaBudget budget, MeasuredLengths* lengths, qint64 byteLimit, int threads, QObject* parent)
    : QObject(parent)
    , m_byteLimit(byteLimit)
    , m_budget(std::move(budget))
    , m_lengths(lengths)
    , m_pool(std::make_unique<QThreadPool>())
    , m_decodes(std::make_shared<std::atomic<qint64>>(0))
{
    m_pool->setMaxThreadCount(std::max(1, threads));
}

StillCache::~StillCache()
{
    // Decodes under way end before their pool goes; their deliveries find the cache gone.
    m_closing.cancel();
    callOffAll();
    m_pool->waitForDone();
    for (const auto& job : std::as_const(m_jobs)) {
        for (const Job::Waiter& waiter : job->waiters)
            disconnect(waiter.watch);
    }
}

void StillCache::close()
{
    m_closing.cancel();
    callOffAll();
    m_pool->clear();
    m_pool->waitForDone();
}

InputFile::Control StillCache::reading() const
{
    auto stop
        = [closing = m_closing, budget = m_budget] { return closing.isCancelled() || budget.isClosed(); };
    return { std::move(stop), m_lengths };
}

void StillCache::callOffAll()
{
    for (const auto& job : std::as_const(m_jobs))
        job->calledOff.cancel();
}

QString StillCache::keyOf(const QString& path, QSize box)
{
    return QStringLiteral("%1x%2:").arg(std::max(0, box.width())).arg(std::max(0, box.height())) + path;
}

QSize StillCache::fittedSize(QSize picture, QSize box)
{
    if (picture.isEmpty())
        return {};
    double factor = 1.0;
    if (box.width() > 0)
        factor = std::min(factor, double(box.width()) / picture.width());
    if (box.height() > 0)
        factor = std::min(factor, double(box.height()) / picture.height());
    if (factor >= 1.0)
        return picture;
    return { std::max(1, static_cast<int>(std::lround(picture.width() * factor))),
        std::max(1, static_cast<int>(std::lround(picture.height() * factor))) };
}

ImageFile::Need StillCache::movieNeed(const QString& path, QSize box, const InputFile::Control& control)
{
    try {
        const MemoryCost::Video video = MemoryCost::videoAt(path, control);
        const QSize still = fittedSize(video.size, box);
        return { MemoryCost::decoder(video, 1) + MemoryCost::image(still) + MemoryCost::drawing(video, still),
            {} };
    } catch (const Cancellation::Cancelled&) {
        throw; // no failure of the file's
    } catch (const DomainError& error) {
        return { 0, error.description() };
    } catch (const std::exception& error) {
        return { 0, QString::fromUtf8(error.what()) };
    }
}

StillCache::Still StillCache::decodeMovie(const QString& path, QSize box, const InputFile::Control& control)
{
    try {
        FrameGrabber grabber(path, 1, control);
        const QSize size = fittedSize(grabber.displaySize(), box);
        if (size.isEmpty())
            return { {}, QStringLiteral("the movie has no picture size") };
        QImage image = grabber.grab(0.0, size);
        image.setDevicePixelRatio(1.0);
        return { image, {} };
    } catch (const Cancellation::Cancelled&) {
        throw; // no failure of the file's
    } catch (const DomainError& error) {
        return { {}, error.description() };
    } catch (const std::exception& error) {
        return { {}, QString::fromUtf8(error.what()) };
    }
}

namespace {
// Runs `work` on `pool` and yields a task of its result (Cancellation::Cancelled when the pool
// drops it unrun). Not a coroutine itself: the work is moved into the pool's job, never copied
// into a coroutine's frame.
template <typename Work> QCoro::Task<std::invoke_result_t<Work&>> onPool(QThreadPool* pool, Work&& work)
{
    return OffThread::result(OffThread::start(pool, std::forward<Work>(work)));
}
} // namespace

QCoro::Task<> StillCache::decode(QString path, QSize box, QString key, std::shared_ptr<Job> job)
{
    const QPointer<StillCache> self(this);
    const bool photo = mediaTypeOfPath(path) == MediaType::image;
    const ImageFile::SizeFor sizeFor = [box](QSize upright) { return fittedSize(upright, box); };
    const MediaBudget budget = m_budget;
    const Cancellation calledOff = job->calledOff;
    // A movie's reads stop once nobody wants the still, or at the quit.
    auto stop = [calledOff, budget] { return calledOff.isCancelled() || budget.isClosed(); };
    const InputFile::Control control { std::move(stop), m_lengths };
    struct Begun {
        QDateTime modified;
        ImageFile::Need need;
        Still still;
    };
    try {
        // On the pool: the file's time, taken before the decode (a file that changes while it is
        // read is tried again), and what the decode will hold, told by the file's headers.
        auto begin = [=, decodes = m_decodes, whole = budget.total()] {
            calledOff.check();
            ++*decodes;
            Begun begun;
            begun.modified = QFileInfo(path).lastModified();
            if (photo)
                begun.need = ImageFile::need(path, sizeFor, whole);
            else
                begun.need = movieNeed(path, box, control);
            return begun;
        };
        Begun begun = co_await onPool(m_pool.get(), std::move(begin));
        if (!self)
            co_return;
        if (!begun.need.problem.isEmpty()) {
            begun.still = { {}, begun.need.problem };
        } else {
            // A person waits for it: it goes before the media work's waiting shares.
            MediaBudget::Share taken
                = co_await budget.take(begun.need.bytes, MediaBudget::Turn::person, calledOff);
            if (!self)
                co_return;
            const auto share = std::make_shared<MediaBudget::Share>(std::move(taken));
            auto read = [=]() -> Still {
                if (!photo) {
                    Still still = decodeMovie(path, box, control);
                    share->release();
                    return still;
                }
                ImageFile::Limits limits;
                limits.maxBytes = share->bytes();
                limits.stop = [share, calledOff] { return share->stopped() || calledOff.isCancelled(); };
                QString problem;
                QImage image = ImageFile::read(path, sizeFor, &problem, limits);
                share->release();
                if (image.isNull())
                    return { {}, problem };
                return { image, {} };
            };
            begun.still = co_await onPool(m_pool.get(), std::move(read));
            if (!self)
                co_return;
        }
        finishLater(path, key, job, { begun.still, begun.modified });
    } catch (const Cancellation::Cancelled&) {
        // Nobody wants it any more, or the cache is closing: nothing is delivered.
    } catch (const std::exception& error) {
        if (self) {
            const Still failed { {}, QString::fromUtf8(error.what()) };
            finishLater(path, key, job, { failed, {} });
        }
    }
}

void StillCache::finishLater(
    const QString& path, const QString& key, const std::shared_ptr<Job>& job, const Outcome& outcome)
{
    // Work that ended before it was awaited resumes the decode within request(): its deliveries
    // still come in a later turn.
    auto later = [this, path, key, job, outcome] { finish(path, key, job, outcome); };
    QMetaObject::invokeMethod(this, std::move(later), Qt::QueuedConnection);
}

QImage StillCache::find(const QString& path, QSize box)
{
    const auto found = m_index.constFind(keyOf(path, box));
    if (found == m_index.constEnd())
        return {};
    m_held.splice(m_held.begin(), m_held, *found);
    return m_held.front().image;
}

void StillCache::deliverLater(QObject* receiver, Delivery deliver, const Still& still)
{
    const bool bound = receiver != nullptr;
    auto later = [bound, guard = QPointer<QObject>(receiver), deliver = std::move(deliver), still] {
        if (!bound || guard)
            deliver(still);
    };
    QMetaObject::invokeMethod(this, std::move(later), Qt::QueuedConnection);
}

bool StillCache::hasFailed(const QString& path) const
{
    const auto failed = m_failures.constFind(path);
    return failed != m_failures.constEnd() && QFileInfo(path).lastModified() == failed->modified;
}

void StillCache::request(const QString& path, QSize box, QObject* receiver, Delivery deliver)
{
    const QString key = keyOf(path, box);
    if (const QImage held = find(path, box); !held.isNull()) {
        deliverLater(receiver, std::move(deliver), { held, {} });
        return;
    }
    if (const auto failed = m_failures.constFind(path); failed != m_failures.constEnd()) {
        // Decoding the same file again would fail the same way, on every show of its view.
        if (QFileInfo(path).lastModified() == failed->modified) {
            deliverLater(receiver, std::move(deliver), { {}, failed->error });
            return;
        }
        m_failures.erase(failed);
    }

    std::shared_ptr<Job>& slot = m_jobs[key];
    const bool start = !slot;
    if (start)
        slot = std::make_shared<Job>();
    const std::shared_ptr<Job> job = slot;
    Job::Waiter waiter;
    waiter.raw = receiver;
    waiter.receiver = receiver;
    waiter.bound = receiver != nullptr;
    waiter.deliver = std::move(deliver);
    if (receiver) {
        const std::weak_ptr<Job> weak = job;
        waiter.watch = connect(receiver, &QObject::destroyed, this, [this, key, weak](QObject* gone) {
            if (const std::shared_ptr<Job> watched = weak.lock())
                forget(key, watched, gone);
        });
    }
    job->waiters.push_back(std::move(waiter));
    if (!start)
        return;

    decode(path, box, key, job);
}

void StillCache::forget(const QString& key, const std::shared_ptr<Job>& job, QObject* receiver)
{
    auto& waiters = job->waiters;
    waiters.erase(std::remove_if(waiters.begin(), waiters.end(),
                      [receiver](const Job::Waiter& waiter) { return waiter.raw == receiver; }),
        waiters.end());
    if (!waiters.empty())
        return;
    // Nobody wants it any more: not decoded if it has not started, and a new request starts anew.
    job->calledOff.cancel();
    if (m_jobs.value(key) == job)
        m_jobs.remove(key);
}

void StillCache::finish(
    const QString& path, const QString& key, const std::shared_ptr<Job>& job, const Outcome& outcome)
{
    const Still& still = outcome.still;
    if (m_jobs.value(key) == job)
        m_jobs.remove(key);
    if (!still.image.isNull())
        hold(key, still.image);
    else
        m_failures.insert(path, { outcome.modified, still.error });
    // A delivery may ask again: work on a list of its own.
    const std::vector<Job::Waiter> waiters = std::move(job->waiters);
    job->waiters.clear();
    for (const Job::Waiter& waiter : waiters)
        disconnect(waiter.watch);
    for (const Job::Waiter& waiter : waiters) {
        if (!waiter.bound || waiter.receiver)
            waiter.deliver(still);
    }
}

void StillCache::hold(const QString& key, const QImage& image)
{
    const qint64 bytes = image.sizeInBytes();
    if (bytes > m_byteLimit)
        return;
    if (const auto found = m_index.constFind(key); found != m_index.constEnd()) {
        m_heldBytes -= (*found)->image.sizeInBytes();
        m_held.erase(*found);
        m_index.remove(key);
    }
    m_held.push_front({ key, image });
    m_index.insert(key, m_held.begin());
    m_heldBytes += bytes;
    trim();
}

void StillCache::trim()
{
    while (m_heldBytes > m_byteLimit && !m_held.empty()) {
        m_heldBytes -= m_held.back().image.sizeInBytes();
        m_index.remove(m_held.back().key);
        m_held.pop_back();
    }
}

void StillCache::clear()
{
    m_held.clear();
    m_index.clear();
    m_heldBytes = 0;
    m_failures.clear();
}
