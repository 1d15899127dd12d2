#pragma once

#include "client/MemorySecretStore.h"
#include "client/SecretStore.h"

#include <QCoreApplication>
#include <QString>
#include <deque>
#include <memory>
#include <optional>

// Secrets in the system keychain (through QtKeychain: the Secret Service, or KWallet on a KDE
// desktop), filed under `service`: by default the program's name, so a tool of its own (the gallery)
// never meets the app's secrets. Only "the entry is not there" and "no keychain at all" (none that
// QtKeychain could use on this desktop) mean nothing is stored; without a keychain a secret lives in
// memory for this process only and the client log says so once. A keychain that is there but does
// not give the secret (a locked keyring whose unlock was refused, access denied, a failure, a
// time-out) makes read() throw SecretStore::ReadError: the secret may be stored all the same. An
// entry the keychain does not find is missing unless a running Secret Service tells that it holds it
// in a locked keyring (the unlock prompt dismissed); a search that fails cannot tell, and leaves it
// missing.
//
// A refusal (an unlock prompt dismissed, access denied) is remembered until mayAskAgain(): until then
// the keychain is not asked at all, since every question would prompt the person again. Reads throw
// ReadError, writes are kept in memory for this run, removals forget only what is in memory. The
// keychain is asked one call at a time, so that a call made while another's prompt is up waits for
// the person's answer instead of prompting too.
class Logger;
class RequestTurn;

class KeychainSecretStore : public SecretStore {
public:
    // Says in `clientLog` (not owned; it must outlive the store) when the keychain is missing or
    // refused.
    explicit KeychainSecretStore(Logger& clientLog, QString service = QCoreApplication::applicationName());
    ~KeychainSecretStore() override;
    KeychainSecretStore(const KeychainSecretStore&) = delete;
    KeychainSecretStore& operator=(const KeychainSecretStore&) = delete;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    void mayAskAgain() override;

    // Whether the keychain answered the last call.
    bool isServiceReachable() const { return !m_unreachable; }
    // Whether the keychain was refused since the store was made or last told it may ask again.
    bool isRefused() const { return m_refusal.has_value(); }

private:
    // Ends once the caller may ask the keychain; false when the store went away meanwhile.
    QCoro::Task<bool> takeTurn();
    void passTurn();
    void noteUnreachable(const QString& reason);
    void noteRefusal(const QString& reason);

    Logger& m_log;
    QString m_service;
    MemorySecretStore m_fallback;
    bool m_unreachable = false;
    std::optional<QString> m_refusal;
    bool m_asking = false;
    std::deque<std::shared_ptr<RequestTurn>> m_waiting;
    // Goes with the store: a call still waiting on the keychain when the store goes away finds it
    // expired and touches nothing of the store.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};
