/*
 * Holds a user's identity and turns it into a tagged, versioned byte archive and back. archive()
 * writes the class name, the version, an entry count and five key/tag/value entries. unarchive()
 * checks that header, reads each entry into a hash by key and requires the stream to end right
 * after the last one. It then rebuilds the config from whichever keys it found.
 */
#include "client/UserConfig.h"

#include <QDataStream>
#include <QHash>
#include <QIODevice>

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

// Each entry is its key, a tag and, for a text, the text. Only texts are ever read back, never
// arbitrary stream types, so foreign bytes cannot make the reader build objects it did not ask for.
enum class Tag : quint8 { absent = 0, text = 1 };
// Caps the header's entry count so a corrupt count cannot drive a long read loop; archive() always
// writes 5.
constexpr quint32 MAX_ENTRIES = 64;

void writeEntry(QDataStream& out, const QString& key, const std::optional<QString>& value)
{
    out << key << static_cast<quint8>(value ? Tag::text : Tag::absent);
    if (value)
        out << *value;
}
} // namespace

QByteArray UserConfig::archive() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Both sides pin the same stream version, so strings encode the same way whatever Qt version
    // runs.
    out.setVersion(QDataStream::Qt_6_4);
    out << CLASS_NAME << ARCHIVE_VERSION << quint32(5);
    writeEntry(out, KEY_USER_NAME, m_userName);
    writeEntry(out, KEY_USER_ID, m_userId);
    writeEntry(out, KEY_PROJECT_ID, m_projectId);
    writeEntry(out, KEY_SESSION_TOKEN, std::nullopt); // kept out of the settings file on purpose
    writeEntry(out, KEY_MOBILE, m_mobile);
    return bytes;
}

std::optional<UserConfig> UserConfig::unarchive(const QByteArray& bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    QString className;
    quint32 version = 0;
    quint32 count = 0;
    in >> className >> version >> count;
    if (in.status() != QDataStream::Ok || className != CLASS_NAME || version != ARCHIVE_VERSION
        || count > MAX_ENTRIES)
        return std::nullopt;

    QHash<QString, std::optional<QString>> values;
    for (quint32 i = 0; i < count; ++i) {
        QString key;
        quint8 tag = 0;
        in >> key >> tag;
        std::optional<QString> value;
        if (tag == quint8(Tag::text)) {
            QString text;
            in >> text;
            value = text;
        } else if (tag != quint8(Tag::absent)) {
            // Any tag other than the two defined rejects the whole archive.
            return std::nullopt;
        }
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        // A repeated key keeps its last value, since insert() replaces the earlier one.
        values.insert(key, value);
    }
    // Bytes left over after the declared entries reject the archive instead of being ignored.
    if (!in.atEnd())
        return std::nullopt;

    auto text = [&](const QString& key) { return values.value(key); };
    // Unknown keys are ignored; a missing or absent key gives an empty text, or none for the token
    // and the mobile number.
    return UserConfig(text(KEY_USER_NAME).value_or(QString()), text(KEY_USER_ID).value_or(QString()),
        text(KEY_PROJECT_ID).value_or(QString()), text(KEY_SESSION_TOKEN), text(KEY_MOBILE));
}
