#include "media/budget/MediaLengths.h"

#include "media/budget/MediaPool.h"
#include "media/read/InputFile.h"

#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <mutex>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <vector>

// One file being measured, and who waits for it.
struct MediaLengths::Measuring {
    // Set once nobody waits any more: the reading stops.
    Cancellation stop;
    // The asks waiting; on the main thread.
    int waiting = 0;

    // Under the lock: set as the measuring ends, with what it gave (neither when it never ran).
    std::mutex mutex;
    bool ended = false;
    std::optional<double> seconds;
    std::exception_ptr error;
    // The waits to end with it.
    std::vector<std::shared_ptr<QPromise<void>>> gates;

    // Ends the measuring and every wait for it; on any thread.
    void end()
    {
        std::vector<std::shared_ptr<QPromise<void>>> due;
        {
            const std::lock_guard lock(mutex);
            ended = true;
            due.swap(gates);
        }
        for (const std::shared_ptr<QPromise<void>>& gate : due)
            gate->finish();
    }
};

// Moved along with the pool's work; the last of its moves that holds the measuring ends it, also
// when the work is dropped unrun.
struct MediaLengths::Ending {
    explicit Ending(std::shared_ptr<Measuring> measuring)
        : measuring(std::move(measuring))
    {
    }
    Ending(Ending&& other) noexcept = default;
    Ending& operator=(Ending&&) = delete;
    Ending(const Ending&) = delete;
    Ending& operator=(const Ending&) = delete;
    ~Ending()
    {
        if (measuring)
            measuring->end();
    }
    std::shared_ptr<Measuring> measuring;
};

struct MediaLengths::State {
    // By file and kind of stream; on the main thread.
    QHash<QString, std::shared_ptr<Measuring>> measuring;
};

MediaLengths::MediaLengths(MediaPool& pool)
    : m_pool(pool)
    , m_state(std::make_shared<State>())
{
}

MediaLengths::~MediaLengths() = default;

QCoro::Task<double> MediaLengths::measure(QString path, AVMediaType streams, Cancellation work)
{
    work.check();
    const QString key = QString::number(streams) + QLatin1Char(':') + QFileInfo(path).absoluteFilePath();
    const std::shared_ptr<State> state = m_state;
    std::shared_ptr<Measuring> measuring = state->measuring.value(key);
    if (!measuring) {
        measuring = std::make_shared<Measuring>();
        state->measuring.insert(key, measuring);
        InputFile::Control control = m_pool.reading(measuring->stop);
        auto read = [path, streams, control = std::move(control), ending = Ending(measuring)] {
            Measuring& measured = *ending.measuring;
            try {
                const double seconds
                    = InputFile(path, InputFile::Probe::quick, InputFile::Damage::tolerate, streams, control)
                          .durationSeconds();
                const std::lock_guard lock(measured.mutex);
                measured.seconds = seconds;
            } catch (...) {
                const std::lock_guard lock(measured.mutex);
                measured.error = std::current_exception();
            }
        };
        m_pool.post(std::move(read));
    }

    // The wait ends with the measuring, or at once when this ask's work is called off.
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    {
        const std::lock_guard lock(measuring->mutex);
        if (measuring->ended)
            gate->finish();
        else
            measuring->gates.push_back(gate);
    }
    ++measuring->waiting;
    {
        const Cancellation::Subscription leave = work.whenCancelled([gate] { gate->finish(); });
        const QFuture<void> ended = gate->future();
        co_await qCoro(ended).waitForFinished();
    }
    --measuring->waiting;

    bool ended = false;
    std::optional<double> seconds;
    std::exception_ptr error;
    {
        const std::lock_guard lock(measuring->mutex);
        ended = measuring->ended;
        seconds = measuring->seconds;
        error = measuring->error;
    }
    // The last to leave stops a measuring nobody waits for; a later ask starts anew.
    if (ended || measuring->waiting == 0) {
        if (!ended)
            measuring->stop.cancel();
        if (state->measuring.value(key) == measuring)
            state->measuring.remove(key);
    }
    work.check();
    if (error)
        std::rethrow_exception(error);
    // Not measured: the pool dropped the work, closing.
    if (!seconds)
        throw Cancellation::Cancelled();
    co_return *seconds;
}
