#pragma once

#include <QObject>
#include <QString>
#include <optional>

class SessionManager;

// Ties a view model's per-user data to the user it was loaded for. A sign-out, or a sign-in as
// someone else, empties the data (cleared) and advances the epoch, so a reply that comes back for
// the earlier user is recognised by its stale epoch and dropped instead of being shown to the next
// one. Used on the main thread.
class UserDataScope : public QObject {
    Q_OBJECT
public:
    // session: the store that says who is signed in (not owned); by default SessionManager::shared(),
    // taken only when it is needed.
    explicit UserDataScope(SessionManager* session = nullptr, QObject* parent = nullptr);

    quint64 epoch() const { return m_epoch; }
    bool isCurrent(quint64 epoch) const { return epoch == m_epoch; }

    // Records the signed-in user as the owner of the data about to be requested.
    void claim();

signals:
    // The data belongs to nobody any more: the owner empties it. Runs before any new request.
    void cleared();

private:
    void release();
    QString signedInUserId() const;

    SessionManager* m_session;
    quint64 m_epoch = 0;
    std::optional<QString> m_owner;
};
