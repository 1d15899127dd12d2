/*
 * Implements the SecretStore coroutines over an in-memory hash: each one finishes without
 * suspending, reading, inserting or removing its key directly.
 */
#include "client/MemorySecretStore.h"

std::optional<QString> MemorySecretStore::value(const QString& key) const
{
    const auto it = m_values.constFind(key);
    // A key never written yields no value, unlike one stored as an empty string.
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key)
{
    co_return value(key);
}

QCoro::Task<> MemorySecretStore::write(QString key, QString value)
{
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecretStore::remove(QString key)
{
    m_values.remove(key);
    co_return;
}
