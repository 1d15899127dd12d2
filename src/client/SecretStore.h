#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

// Where secrets (the session token, temporary storage keys) are kept: never in the settings file
// or a log. The app uses the system secret service; tests pass an in-memory store.
class SecretStore {
public:
    // Thrown by read() when the store is there but could not give the secret: a locked keyring
    // whose unlock was refused, access denied, a time-out. The secret may well be stored, so this
    // is never to be taken for "nothing stored". Carries the store's own words.
    class ReadError : public std::exception {
    public:
        explicit ReadError(QString reason)
            : m_reason(std::move(reason))
            , m_what(m_reason.toStdString())
        {
        }
        const QString& reason() const { return m_reason; }
        const char* what() const noexcept override { return m_what.c_str(); }

    private:
        QString m_reason;
        std::string m_what;
    };

    virtual ~SecretStore() = default;

    // None when nothing is stored under the key; throws ReadError when the store could not tell.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;

    // The person signed in or out: a store that stopped asking its keychain after the person
    // refused it (a dismissed unlock prompt) may ask, and so prompt, again. Stores that never
    // prompt have nothing to do.
    virtual void mayAskAgain() { }
};
