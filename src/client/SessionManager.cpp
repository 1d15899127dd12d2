#include "client/SessionManager.h"

#include "library/Logger.h"
#include "library/PrivateFile.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

// A secret-store write runs on after the call that started it; its failure is logged by the store
// itself, so nothing is left for the caller.
QCoro::Task<> SessionManager::detached(QCoro::Task<> task)
{
    Logger& log = m_clientLog;
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        log.logError(QStringLiteral("KEYCHAIN"), QString::fromUtf8(e.what()));
    }
}

std::unique_ptr<QSettings> SessionManager::appSettings()
{
    // Named after the program (set before anything reads the session): the app's own file, and a
    // file of its own for a tool such as the gallery, whose screens must never sign the app out.
    auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
        QCoreApplication::organizationName(), QCoreApplication::applicationName());
    // The file holds the mobile number and the user id. Settings rewrite it through a temporary
    // file that takes over the mode of the one it replaces, so setting it once here holds.
    PrivateFile::restrict(settings->fileName());
    return settings;
}

SessionManager::SessionManager(
    QSettings& settings, SecretStore& secrets, Logger& clientLog, Logger& bizLog, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_secrets(secrets)
    , m_clientLog(clientLog)
    , m_bizLog(bizLog)
    , m_settingsWriter(std::make_unique<QThreadPool>())
{
    m_settingsWriter->setMaxThreadCount(1);
}

QCoro::Task<bool> SessionManager::writeSettings(QList<SettingsChange> changes)
{
    // A settings object of the worker's own over the same file: Qt shares one file's entries
    // between the objects over it, and guards them, so the main thread's object reads what this
    // one wrote without writing the file itself.
    auto write = [file = m_settings.fileName(), format = m_settings.format(), changes = std::move(changes)] {
        QSettings settings(file, format);
        for (const auto& [key, value] : changes) {
            if (value.isValid())
                settings.setValue(key, value);
            else
                settings.remove(key);
        }
        settings.sync();
        return settings.status() == QSettings::NoError;
    };
    QFuture<bool> written = QtConcurrent::run(m_settingsWriter.get(), std::move(write));
    co_return co_await written;
}

QCoro::Task<> SessionManager::loadSecrets()
{
    m_sessionToken = co_await m_secrets.read(sessionTokenKey);
}

std::optional<QString> SessionManager::entry(const QString& key) const
{
    const QVariant value = m_settings.value(key);
    if (value.metaType().id() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

bool SessionManager::isLoggedIn() const
{
    auto present = [](const std::optional<QString>& text) { return text && !text->isEmpty(); };
    return present(m_sessionToken) && present(entry(userIdKey)) && present(entry(userNameKey))
        && present(entry(mobileKey));
}

void SessionManager::saveSession(
    const QString& sessionToken, const QString& userId, const QString& userName, const QString& mobile)
{
    // A sign-in: the keychain may prompt again, for this session's token first.
    m_secrets.mayAskAgain();
    m_sessionToken = sessionToken;
    detached(m_secrets.write(sessionTokenKey, sessionToken));
    m_settings.setValue(userIdKey, userId);
    m_settings.setValue(userNameKey, userName);
    m_settings.setValue(mobileKey, mobile);
    const UserConfig config(userName, userId, QStringLiteral("PROJ_") + userId, sessionToken, mobile);
    m_settings.setValue(configKey, config.archive());
    m_settings.sync();
    m_bizLog.logInfo(QStringLiteral("USER"), QStringLiteral("saved session for user: ") + userName);
}

UserConfig SessionManager::getUserConfig() const
{
    const QVariant archived = m_settings.value(configKey);
    if (archived.metaType().id() == QMetaType::QByteArray) {
        if (auto config = UserConfig::unarchive(archived.toByteArray())) {
            // The archive never holds the token; it comes from the secret store.
            return UserConfig(
                config->userName(), config->userId(), config->projectId(), m_sessionToken, config->mobile());
        }
    }
    const QString userId = entry(userIdKey).value_or(QStringLiteral("GUEST"));
    return UserConfig(entry(userNameKey).value_or(QStringLiteral("ZELO_GUEST")), userId,
        QStringLiteral("PROJ_") + userId, m_sessionToken, entry(mobileKey));
}

void SessionManager::logout()
{
    // A sign-out: the keychain may prompt again, for what the sign-out removes and keeps.
    m_secrets.mayAskAgain();
    m_sessionToken.reset();
    detached(m_secrets.remove(sessionTokenKey));
    m_settings.remove(userIdKey);
    m_settings.remove(userNameKey);
    m_settings.remove(mobileKey);
    m_settings.remove(configKey);
    m_settings.sync();
    emit userDidLogout();
}

void SessionManager::sessionRejected(const QString& token)
{
    if (!m_sessionToken || m_sessionToken->isEmpty() || *m_sessionToken != token)
        return;
    m_bizLog.logError(QStringLiteral("USER"), QStringLiteral("session rejected by the server, signed out"));
    logout();
}
