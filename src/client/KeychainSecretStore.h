#pragma once

#include "client/MemorySecretStore.h"
#include "client/SecretStore.h"

#include <QString>
#include <optional>

// Secrets in the system secret service (through QtKeychain). When no secret service can be
// reached, a secret lives in memory for this process only and the client log says so once.
class KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("ZeloX"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Whether the secret service answered the last call.
    bool isServiceReachable() const { return !m_unreachable; }

private:
    void noteUnreachable(const QString& reason);

    QString m_service;
    MemorySecretStore m_fallback;
    bool m_unreachable = false;
};
