#pragma once

#include "library/Epoch.h"

#include <QObject>
#include <QString>
#include <optional>

class SessionManager;

// Ties a view model's per-user data to the user it was loaded for. A sign-out, or a sign-in as
// someone else, empties the data (cleared) and advances the scope's epoch, so a reply that comes
// back for the earlier user carries a stale stamp and is dropped instead of being shown to the next
// one. Used on the main thread.
class UserDataScope : public QObject {
    Q_OBJECT
public:
    // session: the store that says who is signed in (not owned; it must outlive the scope).
    explicit UserDataScope(SessionManager& session, QObject* parent = nullptr);

    // Taken before a request; still current afterwards while the data belongs to the same user
    // (and this scope lives).
    Epoch::Stamp stamp() const { return m_epoch.stamp(); }

    // Records the signed-in user as the owner of the data about to be requested.
    void claim();

signals:
    // The data belongs to nobody any more: the owner empties it. Runs before any new request.
    void cleared();

private:
    void release();
    QString signedInUserId() const;

    SessionManager* m_session;
    Epoch m_epoch;
    std::optional<QString> m_owner;
};
