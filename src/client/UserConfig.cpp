#include "client/UserConfig.h"

#include <QDataStream>
#include <QIODevice>
#include <QVariantMap>

UserConfig::UserConfig(QString userName, QString userId, QString projectId,
    std::optional<QString> sessionToken, std::optional<QString> mobile)
    : m_userName(std::move(userName))
    , m_userId(std::move(userId))
    , m_projectId(std::move(projectId))
    , m_sessionToken(std::move(sessionToken))
    , m_mobile(std::move(mobile))
{
}

namespace {
const QString KEY_USER_NAME = QStringLiteral("userName");
const QString KEY_USER_ID = QStringLiteral("userId");
const QString KEY_PROJECT_ID = QStringLiteral("projectId");
const QString KEY_SESSION_TOKEN = QStringLiteral("sessionToken");
const QString KEY_MOBILE = QStringLiteral("mobile");

QVariant optionalValue(const std::optional<QString>& value)
{
    return value ? QVariant(*value) : QVariant();
}
} // namespace

QByteArray UserConfig::archive() const
{
    QVariantMap values;
    values.insert(KEY_USER_NAME, m_userName);
    values.insert(KEY_USER_ID, m_userId);
    values.insert(KEY_PROJECT_ID, m_projectId);
    values.insert(KEY_SESSION_TOKEN, QVariant()); // kept out of the settings file on purpose
    values.insert(KEY_MOBILE, optionalValue(m_mobile));

    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << CLASS_NAME << ARCHIVE_VERSION << values;
    return bytes;
}

std::optional<UserConfig> UserConfig::unarchive(const QByteArray& bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    QString className;
    quint32 version = 0;
    in >> className >> version;
    if (in.status() != QDataStream::Ok || className != CLASS_NAME || version != ARCHIVE_VERSION)
        return std::nullopt;
    QVariantMap values;
    in >> values;
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;

    bool wellTyped = true;
    auto text = [&](const QString& key) -> std::optional<QString> {
        const QVariant value = values.value(key);
        if (!value.isValid() || value.isNull())
            return std::nullopt;
        if (value.metaType().id() != QMetaType::QString) {
            wellTyped = false;
            return std::nullopt;
        }
        return value.toString();
    };
    const auto userName = text(KEY_USER_NAME);
    const auto userId = text(KEY_USER_ID);
    const auto projectId = text(KEY_PROJECT_ID);
    const auto sessionToken = text(KEY_SESSION_TOKEN);
    const auto mobile = text(KEY_MOBILE);
    if (!wellTyped)
        return std::nullopt;
    return UserConfig(userName.value_or(QString()), userId.value_or(QString()), projectId.value_or(QString()),
        sessionToken, mobile);
}
