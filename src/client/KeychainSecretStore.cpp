#include "client/KeychainSecretStore.h"

#include "client/RequestTurn.h"
#include "library/Logger.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QMap>
#include <QScopeGuard>
#include <algorithm>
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

// A failure to store or remove that means the keychain itself is missing, rather than a missing
// entry.
bool isUnreachable(QKeychain::Error error)
{
    return error != QKeychain::NoError && error != QKeychain::EntryNotFound;
}

// A failure that is the person's answer rather than the keychain's: an unlock prompt dismissed (the
// Secret Service then refuses to write into the locked collection), or access denied (KWallet's
// wallet prompt dismissed). Asked again, the keychain would prompt again.
bool isRefusal(QKeychain::Error error)
{
    return error == QKeychain::AccessDenied || error == QKeychain::AccessDeniedByUser;
}

const QString SECRETS_NAME = QStringLiteral("org.freedesktop.secrets");
// KWallet's daemons (KDE 6 and KDE 5), which QtKeychain uses on a KDE desktop when they answer.
const QStringList KWALLET_NAMES { QStringLiteral("org.kde.kwalletd6"), QStringLiteral("org.kde.kwalletd5") };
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

// A KDE desktop, told as QtKeychain tells it: there it picks KWallet over the Secret Service.
bool isKdeDesktop()
{
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':');
    const QString session = qEnvironmentVariable("DESKTOP_SESSION");
    return desktops.contains(QStringLiteral("KDE"), Qt::CaseInsensitive) || session == QLatin1String("kde")
        || session == QLatin1String("kde4") || !qEnvironmentVariableIsEmpty("KDE_FULL_SESSION");
}

// Whether there is no keychain at all that QtKeychain could use here: no session bus, or one on
// which nobody owns, and nothing can be started under, the Secret Service's name, nor on a KDE
// desktop KWallet's. Only a sure "none" counts: a bus that does not answer may well have one.
QCoro::Task<bool> isKeychainMissing()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return true;
    QStringList names { SECRETS_NAME };
    if (isKdeDesktop())
        names += KWALLET_NAMES;
    for (const QString& name : std::as_const(names)) {
        QDBusMessage hasOwner = busCall(QStringLiteral("NameHasOwner"));
        hasOwner << name;
        QDBusPendingCall asked = bus.asyncCall(hasOwner, BUS_TIMEOUT_MS);
        const QDBusMessage owned = co_await answer(std::move(asked));
        if (owned.type() != QDBusMessage::ReplyMessage || owned.arguments().value(0).toBool())
            co_return false;
    }
    const QDBusMessage list = busCall(QStringLiteral("ListActivatableNames"));
    QDBusPendingCall listed = bus.asyncCall(list, BUS_TIMEOUT_MS);
    const QDBusMessage activatable = co_await answer(std::move(listed));
    if (activatable.type() != QDBusMessage::ReplyMessage)
        co_return false;
    const QStringList startable = activatable.arguments().value(0).toStringList();
    co_return std::none_of(
        names.cbegin(), names.cend(), [&startable](const QString& name) { return startable.contains(name); });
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

// What the secret service tells of an entry a read did not find.
struct LockedSearch {
    // The entry is held in a locked keyring: the read's "not found" was an unlock refused.
    bool locked = false;
    // Why the search could not tell, when it failed: the read's "not found" then stands.
    QString failure;
};

// After a read found nothing: whether the secret service holds the entry in a locked keyring. It
// reads an entry in a locked keyring whose unlock prompt was dismissed (or could not be shown) as
// "not found"; its search still tells the entries it holds locked. QtKeychain files an entry under the
// attributes "user" (the key) and "server" (the service). Only a positive answer counts: a search
// that fails cannot tell, and a secret service that is not running (one that the bus could start, as
// a GNOME keyring on a KDE desktop whose keychain is KWallet) holds nothing locked, so the question
// never starts one.
QCoro::Task<LockedSearch> searchLocked(QString service, QString key)
{
    registerAttributeType();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return LockedSearch {};
    QDBusMessage search
        = QDBusMessage::createMethodCall(SECRETS_NAME, QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    search.setAutoStartService(false);
    const QMap<QString, QString> attributes { { QStringLiteral("user"), key },
        { QStringLiteral("server"), service } };
    search << QVariant::fromValue(attributes);
    QDBusPendingCall searched = bus.asyncCall(search, BUS_TIMEOUT_MS);
    const QDBusMessage found = co_await answer(std::move(searched));
    if (found.type() != QDBusMessage::ReplyMessage) {
        // No secret service running is the usual case where another keychain answered.
        const QString name = found.errorName();
        if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
            || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
            co_return LockedSearch {};
        co_return LockedSearch { false, name + QStringLiteral(": ") + found.errorMessage() };
    }
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().value(1));
    co_return LockedSearch { !locked.isEmpty(), QString() };
}
} // namespace

KeychainSecretStore::KeychainSecretStore(Logger& clientLog, QString service)
    : m_log(clientLog)
    , m_service(std::move(service))
{
}

KeychainSecretStore::~KeychainSecretStore()
{
    // Calls still waiting for their turn end unanswered.
    const auto waiting = std::move(m_waiting);
    m_waiting.clear();
    for (const auto& turn : waiting)
        turn->decide(false);
}

QCoro::Task<bool> KeychainSecretStore::takeTurn()
{
    if (!m_asking) {
        m_asking = true;
        co_return true;
    }
    const std::weak_ptr<const bool> alive = m_alive;
    const auto turn = std::make_shared<RequestTurn>();
    m_waiting.push_back(turn);
    const bool granted = co_await qCoro(turn.get(), &RequestTurn::decided);
    co_return granted && !alive.expired();
}

void KeychainSecretStore::passTurn()
{
    if (m_waiting.empty()) {
        m_asking = false;
        return;
    }
    const auto next = m_waiting.front();
    m_waiting.pop_front();
    next->decide(true);
}

void KeychainSecretStore::mayAskAgain()
{
    m_refusal.reset();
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

void KeychainSecretStore::noteRefusal(const QString& reason)
{
    if (m_refusal)
        return;
    m_log.logError(QStringLiteral("KEYCHAIN"),
        QStringLiteral("the keychain was refused, it is not asked again until the next sign-in or sign-out "
                       "and secrets written meanwhile are kept in memory: ")
            + reason);
    m_refusal = reason;
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key)
{
    const std::weak_ptr<const bool> alive = m_alive;
    const QString closed = QStringLiteral("the secret store closed during the read");
    if (!co_await takeTurn())
        throw ReadError(closed);
    const auto done = qScopeGuard([this, alive] {
        if (!alive.expired())
            passTurn();
    });
    if (auto value = m_fallback.value(key))
        co_return value;
    // Asked again, the keychain would prompt the person who refused it.
    if (m_refusal)
        throw ReadError(*m_refusal);
    const QString service = m_service;
    auto job = makeJob<QKeychain::ReadPasswordJob>(service, key);
    co_await finish(job.get());
    if (alive.expired())
        throw ReadError(closed);
    const QKeychain::Error error = job->error();
    if (error == QKeychain::NoError) {
        m_unreachable = false;
        co_return job->textData();
    }
    const QString reason = job->errorString();
    if (error == QKeychain::EntryNotFound) {
        const LockedSearch held = co_await searchLocked(service, key);
        if (alive.expired())
            throw ReadError(closed);
        if (held.locked) {
            // The unlock prompt the read brought was dismissed, or could not show.
            const QString locked = QStringLiteral("the secret is in a locked keyring");
            noteRefusal(locked);
            throw ReadError(locked);
        }
        if (!held.failure.isEmpty()) {
            m_log.logInfo(QStringLiteral("KEYCHAIN"),
                QStringLiteral("the secret service could not be searched for a locked entry, the keychain's "
                               "\"not found\" stands: ")
                    + held.failure);
        }
        m_unreachable = false;
        co_return std::nullopt;
    }
    // With no keychain at all, secrets live in memory for this run, where nothing of an earlier
    // run can be. Any other failure leaves the secret unread, not absent.
    const bool missing = error == QKeychain::NoBackendAvailable || co_await isKeychainMissing();
    if (alive.expired())
        throw ReadError(closed);
    if (!missing) {
        if (isRefusal(error))
            noteRefusal(reason);
        throw ReadError(reason);
    }
    noteUnreachable(reason);
    co_return std::nullopt;
}

QCoro::Task<> KeychainSecretStore::write(QString key, QString value)
{
    const std::weak_ptr<const bool> alive = m_alive;
    if (!co_await takeTurn())
        co_return;
    const auto done = qScopeGuard([this, alive] {
        if (!alive.expired())
            passTurn();
    });
    // Asked now, the keychain would prompt again (a locked collection is unlocked for a write).
    if (m_refusal) {
        m_fallback.setValue(key, value);
        co_return;
    }
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    co_await finish(job.get());
    if (alive.expired())
        co_return;
    const QKeychain::Error error = job->error();
    if (error == QKeychain::NoError) {
        m_unreachable = false;
        m_fallback.removeValue(key);
        co_return;
    }
    if (isRefusal(error))
        noteRefusal(job->errorString());
    else
        noteUnreachable(job->errorString());
    m_fallback.setValue(key, value);
}

QCoro::Task<> KeychainSecretStore::remove(QString key)
{
    const std::weak_ptr<const bool> alive = m_alive;
    if (!co_await takeTurn())
        co_return;
    const auto done = qScopeGuard([this, alive] {
        if (!alive.expired())
            passTurn();
    });
    m_fallback.removeValue(key);
    // Asked now, the keychain could prompt again (KWallet opens the wallet for a removal too).
    if (m_refusal)
        co_return;
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await finish(job.get());
    if (alive.expired())
        co_return;
    const QKeychain::Error error = job->error();
    if (isRefusal(error))
        noteRefusal(job->errorString());
    else if (isUnreachable(error) && error != QKeychain::CouldNotDeleteEntry)
        noteUnreachable(job->errorString());
}
