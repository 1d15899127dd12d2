#pragma once

#include "client/SecretStore.h"
#include "client/UserConfig.h"

#include <QList>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QThreadPool>
#include <QVariant>
#include <memory>
#include <optional>
#include <utility>

// Keeps the signed-in user's session across launches: the user id, name and mobile number as
// loose settings entries plus an archived UserConfig, and the session token in the secret store.
// Sign-in and sign-out are announced here, on the main thread, and whoever cares connects to the
// signals; each also tells the secret store that its keychain may prompt again. Used on the main
// thread.
class Logger;

class SessionManager : public QObject {
    Q_OBJECT
public:
    // The settings file named after the program (QCoreApplication's organisation and application
    // names), readable by its user only.
    static std::unique_ptr<QSettings> appSettings();

    // A store over the given settings and secret store, writing to the given logs (none owned);
    // the application's owner uses appSettings(), the system secret service under the program's
    // name and its two logs. Whatever works over the session (the transport, the view models)
    // logs to its logs.
    SessionManager(QSettings& settings, SecretStore& secrets, Logger& clientLog, Logger& bizLog,
        QObject* parent = nullptr);

    // Reads the session token from the secret store into memory. Runs once before the start-up
    // check reads isLoggedIn; until then, and when the store cannot read it (SecretStore::ReadError
    // comes through), the session counts as having no token.
    QCoro::Task<> loadSecrets();

    bool isLoggedIn() const;
    void saveSession(
        const QString& sessionToken, const QString& userId, const QString& userName, const QString& mobile);
    UserConfig getUserConfig() const;
    // Removes the session and announces userDidLogout.
    void logout();
    // Announces userDidLogin: the sign-in screen does, once the session it got is saved.
    void postUserDidLogin() { emit userDidLogin(); }
    // The API server refused a request that carried this token: when it is still the stored one,
    // the session is over and is removed as logout() does, with one ERROR line. A token that was
    // replaced or removed meanwhile changes nothing, so a batch of refused requests signs out once.
    void sessionRejected(const QString& token);

    SecretStore& secretStore() const { return m_secrets; }
    Logger& clientLog() const { return m_clientLog; }
    Logger& bizLog() const { return m_bizLog; }
    QSettings& settings() const { return m_settings; }

    // One entry of a settings write: the key and its new value; an invalid value removes the key.
    using SettingsChange = std::pair<QString, QVariant>;
    // Applies `changes` to the settings file and writes it to disk on a worker thread of its own,
    // so that rewriting and flushing the file never holds the main thread; writes run one at a
    // time in the order asked. Yields whether the file was written. The settings read the changes
    // from the moment the write ends (they share the file's entries with the worker's).
    QCoro::Task<bool> writeSettings(QList<SettingsChange> changes);

    static inline const QString sessionTokenKey = QStringLiteral("sessionToken");
    static inline const QString userIdKey = QStringLiteral("userId");
    static inline const QString userNameKey = QStringLiteral("userName");
    static inline const QString mobileKey = QStringLiteral("mobile");
    static inline const QString configKey = QStringLiteral("userConfig");

signals:
    void userDidLogin();
    void userDidLogout();

private:
    QCoro::Task<> detached(QCoro::Task<> task);
    std::optional<QString> entry(const QString& key) const;

    QSettings& m_settings;
    SecretStore& m_secrets;
    Logger& m_clientLog;
    Logger& m_bizLog;
    std::optional<QString> m_sessionToken;
    // One thread: writes land in the order they were asked for.
    std::unique_ptr<QThreadPool> m_settingsWriter;
};
