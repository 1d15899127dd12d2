#pragma once

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

// Where secrets (the session token, temporary storage keys) are kept: never in the settings file
// or a log. The app uses the system secret service; tests pass an in-memory store.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // None when nothing is stored under the key.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};
