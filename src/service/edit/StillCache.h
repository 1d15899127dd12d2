#pragma once

#include "library/Cancellation.h"
#include "media/budget/MediaBudget.h"
#include "media/photos/ImageFile.h"
#include "media/read/InputFile.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <qcoro/qcorotask.h>

class MediaPool;
class MeasuredLengths;
class QThreadPool;

// Decoded stills for the views (a movie's first frame, a photo scaled down), keyed by file path
// and the box they were made for, held up to a byte limit with the least recently used dropped
// first. Stills are decoded on a small pool of the cache's own, so they never wait behind the
// media work (sampling, fitting) on the media pool. A path that the app's media-kind rule calls a
// photo is read as a photo (ImageFile: JPEG or PNG by its content, nothing else); any other is
// tried as a movie, which gives its first frame, upright. Every decode takes the memory its
// file's headers say from the memory budget that the media pool's work shares, ahead of the
// work's, and waits for it without holding one of the cache's threads. Every read of a file stops
// once nobody wants its still or the cache closes (or the budget it shares does: the app's quit).
// A movie's still never needs its length: one that only reading the file through would tell (a raw
// stream) is never measured here.
//
// A request whose receivers are all gone before its decode starts is not decoded; its delivery is
// dropped. A failure is remembered for its file while the file's modification time stays the
// same: requests meanwhile are told the same failure without a decode, and a changed file (or
// one that has appeared) is tried again. Used on the main thread.
class StillCache : public QObject {
    Q_OBJECT
public:
    struct Still {
        QImage image; // null on failure
        QString error; // why there is no image
    };
    using Delivery = std::function<void(const Still& still)>;

    static constexpr qint64 DEFAULT_BYTE_LIMIT = 64LL * 1024 * 1024;
    static constexpr int DEFAULT_THREADS = 2;

    // A cache with a memory budget of its own.
    explicit StillCache(
        qint64 byteLimit = DEFAULT_BYTE_LIMIT, int threads = DEFAULT_THREADS, QObject* parent = nullptr);
    // A cache whose decodes share `budget`.
    explicit StillCache(MediaBudget budget, qint64 byteLimit = DEFAULT_BYTE_LIMIT,
        int threads = DEFAULT_THREADS, QObject* parent = nullptr);
    // A cache whose decodes share the media pool's budget, and whose reads find the lengths it
    // measured (the app's).
    explicit StillCache(MediaPool& media, qint64 byteLimit = DEFAULT_BYTE_LIMIT,
        int threads = DEFAULT_THREADS, QObject* parent = nullptr);
    ~StillCache() override;

    // The still of `path` made for `box`, when held (it becomes the most recently used); a null
    // image otherwise. `box` bounds the still's pixels, a side of 0 or less leaving that direction
    // free; a still is never larger than its picture.
    QImage find(const QString& path, QSize box);
    // Asks for the still of `path` made for `box`: `deliver` runs on the main thread in a later
    // turn of its event loop than this call (also when the still is held), unless `receiver` is
    // gone by then. Without a receiver it always runs. Requests for a still being decoded wait
    // for that decode.
    void request(const QString& path, QSize box, QObject* receiver, Delivery deliver);
    // Whether a request for `path` would be told of a remembered failure (the file has not changed
    // since its decode failed).
    bool hasFailed(const QString& path) const;

    // The pool the cache decodes on; other light reads for the views may use it too, their reads
    // answering to reading(): they stop once the cache closes (or its budget does), and find the
    // lengths the media pool measured. Safe to use on any thread.
    QThreadPool* pool() const { return m_pool.get(); }
    InputFile::Control reading() const;
    qint64 byteLimit() const { return m_byteLimit; }
    qint64 heldBytes() const { return m_heldBytes; }
    int heldCount() const { return static_cast<int>(m_held.size()); }
    // How many decodes have been started since the cache was made.
    qint64 decodeCount() const { return m_decodes->load(); }
    // Drops every held still and remembered failure (decodes under way still deliver).
    void clear();
    // Drops the decodes not yet started, stops the decodes and reads under way (a photo's at its
    // next row, a movie's read at once) and their waits for memory, and waits for the rest under
    // way. For the app's quit.
    void close();

    // What a still of a `picture`-sized frame made for `box` measures.
    static QSize fittedSize(QSize picture, QSize box);

private:
    struct Job;
    struct Entry {
        QString key;
        QImage image;
    };
    // What a decode gave, with the modification time its file had when the decode began.
    struct Outcome {
        Still still;
        QDateTime modified;
    };
    struct Failure {
        QDateTime modified; // invalid: the file did not exist
        QString error;
    };

    StillCache(MediaBudget budget, MeasuredLengths* lengths, qint64 byteLimit, int threads, QObject* parent);

    static QString keyOf(const QString& path, QSize box);
    // What decoding a movie's still holds (its decoder with the pictures it keeps, and the still),
    // told by its headers, or why it cannot be read.
    static ImageFile::Need movieNeed(const QString& path, QSize box, const InputFile::Control& control);
    static Still decodeMovie(const QString& path, QSize box, const InputFile::Control& control);
    // Decodes the still of `job` and finishes it, unless it is called off first.
    QCoro::Task<> decode(QString path, QSize box, QString key, std::shared_ptr<Job> job);
    void callOffAll();
    void deliverLater(QObject* receiver, Delivery deliver, const Still& still);
    void finish(
        const QString& path, const QString& key, const std::shared_ptr<Job>& job, const Outcome& outcome);
    void finishLater(
        const QString& path, const QString& key, const std::shared_ptr<Job>& job, const Outcome& outcome);
    void forget(const QString& key, const std::shared_ptr<Job>& job, QObject* receiver);
    void hold(const QString& key, const QImage& image);
    void trim();

    qint64 m_byteLimit;
    MediaBudget m_budget;
    MeasuredLengths* m_lengths = nullptr;
    // Cancelled as the cache closes: stops the views' light reads.
    Cancellation m_closing;
    std::unique_ptr<QThreadPool> m_pool;
    // Most recently used first.
    std::list<Entry> m_held;
    QHash<QString, std::list<Entry>::iterator> m_index;
    qint64 m_heldBytes = 0;
    QHash<QString, std::shared_ptr<Job>> m_jobs;
    // By path.
    QHash<QString, Failure> m_failures;
    // Decodes actually run (a request dropped before its decode starts is none).
    std::shared_ptr<std::atomic<qint64>> m_decodes;
};
