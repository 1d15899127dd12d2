#include "client/zelo/PendingLogouts.h"

#include "client/APIError.h"
#include "client/NetworkClient.h"
#include "client/RequestTurn.h"
#include "client/SecretStore.h"
#include "client/zelo/UserClient.h"
#include "library/Logger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <qcoro/qcorosignal.h>

namespace {
const QString CATEGORY = QStringLiteral("USER");

QString seconds(int ms)
{
    return QStringLiteral("%1 s").arg(ms / 1000.0);
}
} // namespace

PendingLogouts::PendingLogouts(UserClient& users, SecretStore& secrets, Logger& log, QObject* parent)
    : QObject(parent)
    , m_users(users)
    , m_secrets(secrets)
    , m_log(log)
{
}

PendingLogouts::~PendingLogouts()
{
    callOff();
}

void PendingLogouts::callOff()
{
    m_calledOff.cancel();
    // Each pause ends at once; its run sees the flag and stops.
    const auto pauses = std::move(m_pauses);
    m_pauses.clear();
    for (const auto& turn : pauses)
        turn->decide(false);
}

QCoro::Task<PendingLogouts::Outcome> PendingLogouts::end(QString sessionToken)
{
    keep(sessionToken);
    co_return co_await deliver(std::move(sessionToken));
}

QCoro::Task<> PendingLogouts::resume()
{
    co_await takeInEarlier();
}

QCoro::Task<> PendingLogouts::takeInEarlier()
{
    QPointer self(this);
    m_reading = true;
    std::optional<QString> stored;
    std::optional<QString> failure;
    try {
        stored = co_await m_secrets.read(storeKey);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    m_reading = false;
    if (failure) {
        // Not an empty list: the earlier run's list stays in the store as it is, and this run's
        // ended sessions stay here (their logouts are sent all the same) until a read gets it.
        m_earlierUnread = true;
        m_storeAfterReading = false;
        m_log.logError(CATEGORY,
            QStringLiteral("ended sessions not read, this run's are kept in memory until the secret store "
                           "answers: ")
                + *failure);
        co_return;
    }
    m_earlierUnread = false;
    QStringList readBack;
    if (stored) {
        for (const QJsonValue& token : QJsonDocument::fromJson(stored->toUtf8()).array())
            readBack.append(token.isString() ? token.toString() : QString());
    }
    QStringList earlier;
    for (const QString& token : std::as_const(readBack)) {
        if (!token.isEmpty() && !m_tokens.contains(token) && !earlier.contains(token))
            earlier.append(token);
    }
    // Ended sessions of this run come after those of the earlier one; the merged list is stored,
    // so that neither run's tokens depend on the other's write.
    m_tokens = earlier + m_tokens;
    if (m_storeAfterReading || m_tokens != readBack) {
        m_storeAfterReading = false;
        store();
    }
    for (const QString& token : std::as_const(earlier)) {
        if (m_calledOff.isCancelled())
            co_return;
        m_log.logInfo(CATEGORY, QStringLiteral("logout of an earlier session sent again..."));
        co_await deliver(token);
        if (!self)
            co_return;
    }
}

QCoro::Task<PendingLogouts::Outcome> PendingLogouts::deliver(QString token)
{
    // One run a session: a second sign-out of the same session waits for the first's answer.
    if (m_sending.contains(token))
        co_return Outcome::unheard;
    m_sending.append(token);
    QPointer self(this);
    const Outcome first = co_await sendOnce(token);
    if (!self)
        co_return first;
    if (first == Outcome::unheard)
        sendAgain(token);
    else
        m_sending.removeAll(token);
    co_return first;
}

QCoro::Task<> PendingLogouts::sendAgain(QString token)
{
    QPointer self(this);
    for (const int pauseMs : QList<int>(m_pausesMs)) {
        if (!co_await pause(pauseMs) || !self)
            co_return;
        // While the earlier list is unread, the token is in memory alone: each pause gives the
        // store another chance to answer.
        if (m_earlierUnread)
            store();
        const Outcome outcome = co_await sendOnce(token);
        if (!self)
            co_return;
        if (outcome != Outcome::unheard) {
            m_sending.removeAll(token);
            co_return;
        }
    }
    m_sending.removeAll(token);
    m_log.logError(CATEGORY,
        m_earlierUnread
            ? QStringLiteral("logout not heard, and not stored: the secret store could not be read")
            : QStringLiteral("logout not heard, it is sent again at the next start"));
}

QCoro::Task<PendingLogouts::Outcome> PendingLogouts::sendOnce(QString token)
{
    QPointer self(this);
    const Cancellation calledOff = m_calledOff;
    if (calledOff.isCancelled())
        co_return Outcome::calledOff;
    // Signed in again meanwhile with a token the server handed back unchanged: that session is the
    // user's now, and the logout would end it.
    if (isStoredSession(token)) {
        m_log.logInfo(CATEGORY, QStringLiteral("logout not sent: that session is the one signed in now"));
        forget(token);
        co_return Outcome::inUse;
    }
    Outcome outcome = Outcome::accepted;
    QString cause;
    try {
        co_await m_users.logout(token, calledOff);
    } catch (const Cancellation::Cancelled&) {
        co_return Outcome::calledOff;
    } catch (const APIError& e) {
        outcome = e.wentUnheard() ? Outcome::unheard : Outcome::refused;
        cause = e.description();
    } catch (const std::exception& e) {
        outcome = Outcome::refused;
        cause = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return outcome;
    if (outcome == Outcome::accepted) {
        m_log.logInfo(CATEGORY, QStringLiteral("logout success~"));
    } else {
        m_log.logError(CATEGORY, QStringLiteral("logout fail!"));
        m_log.logInfo(CATEGORY,
            outcome == Outcome::refused ? QStringLiteral("logout answered, the session is over: ") + cause
                                        : QStringLiteral("logout not heard: ") + cause);
    }
    // Any answer of the server's own means it knows the session is over (or never knew it).
    if (outcome != Outcome::unheard) {
        forget(token);
        emit heard(token);
    }
    co_return outcome;
}

QCoro::Task<bool> PendingLogouts::pause(int ms)
{
    const Cancellation calledOff = m_calledOff;
    if (calledOff.isCancelled())
        co_return false;
    m_log.logInfo(CATEGORY, QStringLiteral("logout sent again in ") + seconds(ms));
    QPointer self(this);
    const auto turn = std::make_shared<RequestTurn>();
    m_pauses.push_back(turn);
    QPointer<RequestTurn> waiting(turn.get());
    QTimer::singleShot(ms, Qt::CoarseTimer, turn.get(), [waiting] {
        if (waiting)
            waiting->decide(true);
    });
    const bool elapsed = co_await qCoro(turn.get(), &RequestTurn::decided);
    if (!self)
        co_return false;
    std::erase(m_pauses, turn);
    co_return elapsed && !calledOff.isCancelled();
}

void PendingLogouts::keep(const QString& token)
{
    if (token.isEmpty() || m_tokens.contains(token))
        return;
    m_tokens.append(token);
    store();
}

void PendingLogouts::forget(const QString& token)
{
    if (m_tokens.removeAll(token) > 0)
        store();
}

bool PendingLogouts::isStoredSession(const QString& token) const
{
    const std::optional<QString> stored = m_users.networkClient().currentSession();
    return stored && *stored == token;
}

QCoro::Task<> PendingLogouts::store()
{
    if (m_reading) {
        m_storeAfterReading = true;
        co_return;
    }
    if (m_earlierUnread) {
        // A write now would lose the earlier run's list: read it again, and the merge stores. With
        // nothing of this run to keep, the store stays as it is (the next start reads it) and the
        // keyring is not asked for nothing.
        if (!m_tokens.isEmpty() && !m_calledOff.isCancelled())
            co_await takeInEarlier();
        co_return;
    }
    if (m_storing) {
        m_storeAgain = true;
        co_return;
    }
    m_storing = true;
    QPointer self(this);
    SecretStore& secrets = m_secrets;
    do {
        m_storeAgain = false;
        try {
            if (m_tokens.isEmpty()) {
                co_await secrets.remove(storeKey);
            } else {
                const QString list = QString::fromUtf8(
                    QJsonDocument(QJsonArray::fromStringList(m_tokens)).toJson(QJsonDocument::Compact));
                co_await secrets.write(storeKey, list);
            }
        } catch (const std::exception& e) {
            // The store says why itself; the list is written again with the next change.
            if (self)
                m_log.logError(
                    CATEGORY, QStringLiteral("ended sessions not stored: ") + QString::fromUtf8(e.what()));
        }
        if (!self)
            co_return;
    } while (m_storeAgain);
    m_storing = false;
}
