#include "client/KeychainSecretStore.h"

#include "library/Logger.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QMap>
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

// A failure to store or remove that means the secret service itself is missing, rather than a
// missing entry.
bool isUnreachable(QKeychain::Error error)
{
    return error != QKeychain::NoError && error != QKeychain::EntryNotFound;
}

const QString SECRETS_NAME = QStringLiteral("org.freedesktop.secrets");
// How long a question to the bus may take before the answer counts as "could not tell".
constexpr int BUS_TIMEOUT_MS = 10'000;

// A D-Bus call's answer (a reply or an error), waited for without holding the main thread.
QCoro::Task<QDBusMessage> answer(QDBusPendingCall call)
{
    QDBusPendingCallWatcher watcher(call);
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    co_return watcher.reply();
}

QDBusMessage busCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), method);
}

// Whether there is no secret service at all: no session bus, or one on which nobody owns the
// secret service's name and nothing can be started under it. Only a sure "none" counts: a bus that
// does not answer may well have one.
QCoro::Task<bool> isSecretServiceMissing()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return true;
    QDBusMessage hasOwner = busCall(QStringLiteral("NameHasOwner"));
    hasOwner << SECRETS_NAME;
    QDBusPendingCall asked = bus.asyncCall(hasOwner, BUS_TIMEOUT_MS);
    const QDBusMessage owned = co_await answer(std::move(asked));
    if (owned.type() != QDBusMessage::ReplyMessage || owned.arguments().value(0).toBool())
        co_return false;
    const QDBusMessage list = busCall(QStringLiteral("ListActivatableNames"));
    QDBusPendingCall listed = bus.asyncCall(list, BUS_TIMEOUT_MS);
    const QDBusMessage names = co_await answer(std::move(listed));
    if (names.type() != QDBusMessage::ReplyMessage)
        co_return false;
    co_return !names.arguments().value(0).toStringList().contains(SECRETS_NAME);
}

// The search's attribute map, a{ss}, as QtDBus sends it.
void registerAttributeType()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<QMap<QString, QString>>();
        return true;
    }();
    Q_UNUSED(registered);
}

// After a read found nothing: why the entry cannot be said to be missing, or none when it is.
// The secret service reads an entry in a locked keyring whose unlock prompt was dismissed (or could
// not be shown) as "not found"; its search still tells the entries it holds locked. QtKeychain files
// an entry under the attributes "user" (the key) and "server" (the service).
QCoro::Task<std::optional<QString>> whyNotMissing(QString service, QString key)
{
    registerAttributeType();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return std::nullopt;
    QDBusMessage search
        = QDBusMessage::createMethodCall(SECRETS_NAME, QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    const QMap<QString, QString> attributes { { QStringLiteral("user"), key },
        { QStringLiteral("server"), service } };
    search << QVariant::fromValue(attributes);
    QDBusPendingCall searched = bus.asyncCall(search, BUS_TIMEOUT_MS);
    const QDBusMessage found = co_await answer(std::move(searched));
    if (found.type() != QDBusMessage::ReplyMessage) {
        // The answer came from a keychain other than the secret service: it is the word.
        const QString name = found.errorName();
        if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
            || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
            co_return std::nullopt;
        co_return QStringLiteral("the secret service could not be searched: ") + found.errorMessage();
    }
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().value(1));
    if (!locked.isEmpty())
        co_return QStringLiteral("the secret is in a locked keyring");
    co_return std::nullopt;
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
    const std::weak_ptr<const bool> alive = m_alive;
    const QString service = m_service;
    auto job = makeJob<QKeychain::ReadPasswordJob>(service, key);
    co_await finish(job.get());
    if (alive.expired())
        throw ReadError(QStringLiteral("the secret store closed during the read"));
    const QKeychain::Error error = job->error();
    if (error == QKeychain::NoError) {
        m_unreachable = false;
        co_return job->textData();
    }
    const QString reason = job->errorString();
    if (error == QKeychain::EntryNotFound) {
        if (auto locked = co_await whyNotMissing(service, key))
            throw ReadError(*locked);
        if (!alive.expired())
            m_unreachable = false;
        co_return std::nullopt;
    }
    // With no secret service at all, secrets live in memory for this run, where nothing of an
    // earlier run can be. Any other failure leaves the secret unread, not absent.
    if (!co_await isSecretServiceMissing())
        throw ReadError(reason);
    if (!alive.expired())
        noteUnreachable(reason);
    co_return std::nullopt;
}

QCoro::Task<> KeychainSecretStore::write(QString key, QString value)
{
    const std::weak_ptr<const bool> alive = m_alive;
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    co_await finish(job.get());
    if (alive.expired())
        co_return;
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
    const std::weak_ptr<const bool> alive = m_alive;
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await finish(job.get());
    if (alive.expired())
        co_return;
    if (isUnreachable(job->error()) && job->error() != QKeychain::CouldNotDeleteEntry)
        noteUnreachable(job->errorString());
}
