#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The signed-in user's identity as the rest of the app reads it.
class UserConfig {
public:
    UserConfig(QString userName, QString userId, QString projectId,
        std::optional<QString> sessionToken = std::nullopt, std::optional<QString> mobile = std::nullopt);

    const QString& userName() const { return m_userName; }
    const QString& userId() const { return m_userId; }
    const QString& projectId() const { return m_projectId; }
    const std::optional<QString>& sessionToken() const { return m_sessionToken; }
    const std::optional<QString>& mobile() const { return m_mobile; }

    // The stored archive: a versioned record that names its class and its five keys. The session
    // token is never written into it (it lives in the secret store); reading gives none for it.
    QByteArray archive() const;
    // None for bytes that are not a readable archive of this class and version, or whose values
    // have other types. A missing or null value reads as "" (the three texts) or none (optionals).
    static std::optional<UserConfig> unarchive(const QByteArray& bytes);

    static inline const QString CLASS_NAME = QStringLiteral("UserConfig");
    static constexpr quint32 ARCHIVE_VERSION = 1;

private:
    QString m_userName;
    QString m_userId;
    QString m_projectId;
    std::optional<QString> m_sessionToken;
    std::optional<QString> m_mobile;
};
