/*
 * Declares an in-memory SecretStore whose values live in one hash and are lost with the object.
 * The coroutine overrides and the synchronous accessors share that map, so each kind of call sees
 * the other's changes.
 */
#pragma once

#include "client/SecretStore.h"

#include <QHash>
#include <optional>

// Secrets held for this process only.
class MemorySecretStore : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    std::optional<QString> value(const QString& key) const;
    // Writing an existing key replaces its value.
    void setValue(const QString& key, const QString& value) { m_values.insert(key, value); }
    void removeValue(const QString& key) { m_values.remove(key); }
    QList<QString> keys() const { return m_values.keys(); }

private:
    QHash<QString, QString> m_values;
};
