#pragma once

#include "library/Cancellation.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

class Logger;
class RequestTurn;
class SecretStore;
class UserClient;

// Sign-outs the server has still to hear. A sign-out is local at once, but the session lives on
// the server until the server is told: so the ended session's token is kept, in the secret store
// alone, and its logout is sent until the API server answers it (a 401 means it had ended
// already). A logout that gets no answer of the server's own (refused, cut off, timed out, or a
// 5xx or 429 of a gateway or a server that did not handle it) is sent again after growing pauses,
// and again at the next start; the token is forgotten once heard. Each logout carries the session
// it ends, never the one stored now, and a kept session that is the one stored now (a server that
// handed the same token back at a new sign-in) is forgotten unsent, so a user who signed in since
// is never touched. Used on the main thread.
class PendingLogouts : public QObject {
    Q_OBJECT
public:
    // How a logout's send ended: answered with success, answered otherwise (both heard), not heard
    // (kept and sent again), not sent since its session is the one stored now (forgotten), or
    // called off (kept).
    enum class Outcome { accepted, refused, unheard, inUse, calledOff };

    // Over `users` to send and `secrets` to keep the tokens (neither owned; both outlive it).
    PendingLogouts(UserClient& users, SecretStore& secrets, Logger& log, QObject* parent = nullptr);
    ~PendingLogouts() override;

    // Ends `sessionToken`'s session on the server: keeps it until heard, sends its logout now and
    // yields how that first send ended; while unheard, it is sent again after each pause.
    QCoro::Task<Outcome> end(QString sessionToken);
    // At start, once the stored session is known: merges the logouts an earlier run left unheard
    // into the kept list, stores it, and sends them again, each until heard or out of pauses.
    // Sign-outs made while the earlier list is read are stored only with it. Yields once each has
    // been sent once. A list that could not be read (the secret store failed, which is not "none
    // stored") is never written over: this run's ended sessions are kept in memory, and the read
    // is tried again before each store and each repeated send until it succeeds; then the lists
    // are merged, stored and the earlier ones sent. Once the person refused the keychain (an unlock
    // prompt dismissed), the store answers those tries itself, prompting nobody, until the next
    // sign-in or sign-out.
    QCoro::Task<> resume();
    // Stops sending and waiting: what is in flight is aborted, and what is unheard stays kept for
    // the next start. For the quit.
    void callOff();

    // The pauses before each repeated send, in milliseconds (the default grows from 2 s to a
    // minute); tests shorten them.
    void setPauses(QList<int> pausesMs) { m_pausesMs = std::move(pausesMs); }
    // The tokens kept, in the order their sessions ended.
    const QStringList& kept() const { return m_tokens; }

    // The secret store's entry: a JSON array of the ended sessions' tokens.
    static inline const QString storeKey = QStringLiteral("endedSessions");

signals:
    // The server answered the logout of a kept session, which is forgotten.
    void heard(const QString& sessionToken);

private:
    QCoro::Task<Outcome> sendOnce(QString token);
    // Sends the first time and yields that outcome; a run of its own goes on sending again.
    QCoro::Task<Outcome> deliver(QString token);
    QCoro::Task<> sendAgain(QString token);
    QCoro::Task<bool> pause(int ms);
    void keep(const QString& token);
    void forget(const QString& token);
    // Whether `token` is the session stored now.
    bool isStoredSession(const QString& token) const;
    // Reads the earlier run's list, merges it, stores the merged list and sends the earlier ones.
    QCoro::Task<> takeInEarlier();
    // Writes the kept list to the secret store, one write at a time, the newest list last.
    QCoro::Task<> store();

    UserClient& m_users;
    SecretStore& m_secrets;
    Logger& m_log;
    QList<int> m_pausesMs { 2'000, 6'000, 18'000, 54'000 };
    QStringList m_tokens;
    // Tokens whose logout is being sent or waits for its next send.
    QStringList m_sending;
    std::vector<std::shared_ptr<RequestTurn>> m_pauses;
    Cancellation m_calledOff;
    bool m_storing = false;
    bool m_storeAgain = false;
    // The earlier run's list is being read: a write now would lose it, so it waits for the merge.
    bool m_reading = false;
    bool m_storeAfterReading = false;
    // The earlier run's list could not be read: nothing is written until a read succeeds.
    bool m_earlierUnread = false;
};
