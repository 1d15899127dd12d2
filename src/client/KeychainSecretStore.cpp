#include "client/KeychainSecretStore.h"

#include "library/Logger.h"

#include <QPointer>
#include <memory>
#include <optional>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace {
struct JobDeleter {
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};

template <typename Job> std::unique_ptr<Job, JobDeleter> makeJob(const QString& service, const QString& key)
{
    std::unique_ptr<Job, JobDeleter> job(new Job(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // never a plain-text file
    job->setKey(key);
    return job;
}

// Runs a job to its end. A job can finish inside start() itself (with no secret service at all it
// fails at once), before anyone listens: so it is started from the event loop, after the wait began.
QCoro::Task<> finish(QKeychain::Job* job)
{
    QMetaObject::invokeMethod(
        job, [job] { job->start(); }, Qt::QueuedConnection);
    co_await qCoro(job, &QKeychain::Job::finished);
}

// A failure that means the secret service itself is missing, rather than a missing entry.
bool isUnreachable(QKeychain::Error error)
{
    return error != QKeychain::NoError && error != QKeychain::EntryNotFound;
}
} // namespace

KeychainSecretStore::KeychainSecretStore(Logger& clientLog, QString service)
    : m_log(clientLog)
    , m_service(std::move(service))
{
}

void KeychainSecretStore::noteUnreachable(const QString& reason)
{
    if (!m_unreachable) {
        m_log.logError(QStringLiteral("KEYCHAIN"),
            QStringLiteral("secret service unavailable, secrets are kept in memory for this run only: ")
                + reason);
    }
    m_unreachable = true;
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key)
{
    if (auto value = m_fallback.value(key))
        co_return value;
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_await finish(job.get());
    if (job->error() == QKeychain::NoError) {
        m_unreachable = false;
        co_return job->textData();
    }
    if (isUnreachable(job->error()))
        noteUnreachable(job->errorString());
    co_return std::nullopt;
}

QCoro::Task<> KeychainSecretStore::write(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    co_await finish(job.get());
    if (job->error() == QKeychain::NoError) {
        m_unreachable = false;
        m_fallback.removeValue(key);
        co_return;
    }
    noteUnreachable(job->errorString());
    m_fallback.setValue(key, value);
}

QCoro::Task<> KeychainSecretStore::remove(QString key)
{
    m_fallback.removeValue(key);
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await finish(job.get());
    if (isUnreachable(job->error()) && job->error() != QKeychain::CouldNotDeleteEntry)
        noteUnreachable(job->errorString());
}
