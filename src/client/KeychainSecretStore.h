#pragma once

#include "client/MemorySecretStore.h"
#include "client/SecretStore.h"

#include <QCoreApplication>
#include <QString>
#include <memory>
#include <optional>

// Secrets in the system secret service (through QtKeychain), filed under `service`: by default
// the program's name, so a tool of its own (the gallery) never meets the app's secrets. When there
// is no secret service at all (no session bus, or none on it), a secret lives in memory for this
// process only and the client log says so once. A service that is there but does not give the
// secret (a locked keyring whose unlock was refused, access denied, a time-out) makes read() throw
// SecretStore::ReadError: the secret may be stored all the same. A write the service refuses lands
// in memory for this run.
class Logger;

class KeychainSecretStore : public SecretStore {
public:
    // Says in `clientLog` (not owned; it must outlive the store) when the service is missing.
    explicit KeychainSecretStore(Logger& clientLog, QString service = QCoreApplication::applicationName());

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Whether the secret service answered the last call.
    bool isServiceReachable() const { return !m_unreachable; }

private:
    void noteUnreachable(const QString& reason);

    Logger& m_log;
    QString m_service;
    MemorySecretStore m_fallback;
    bool m_unreachable = false;
    // Goes with the store: a call still waiting on the service when the store goes away finds it
    // expired and touches nothing of the store.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};
