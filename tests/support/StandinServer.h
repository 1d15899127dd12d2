#pragma once

#include "client/zelo/LoginResponse.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class SessionManager;

// Runs the built stand-in server ("zelox-standin", found through ZELOX_BUILD_DIR, which the test
// runner sets) for one test: on a free 127.0.0.1 port, with a fresh data folder and a fixed SMS
// code. The constructor returns once it serves (or throws std::runtime_error); the destructor
// stops it and removes the folder.
//
//   StandinServer server;
//   QSettings settings(...); MemorySecretStore secrets; SessionManager session(settings, secrets);
//   server.signIn(session);                                   // a signed-in test user
//   NetworkClient api(server.baseUrl(), session);            // the API server
//   OssClient oss(api, session, {}, server.storageEndpoint()); // its object store
//
// The stand-in keeps users, projects, credentials and objects in dataDir(), so restart() brings it
// back with the same data (on a new port).
class StandinServer {
public:
    struct Options {
        QString smsCode = QStringLiteral("246810");
        int stsLifetimeSeconds = 3600;
        int sessionLifetimeSeconds = 3600;
        // ZELOX_STANDIN_ENDLESS for it: the file of paths answered with a body that never ends.
        QString endlessPathsFile;
    };

    // A mobile number the stand-in accepts; any 11 digits starting with 13 to 19 work.
    static inline const QString TEST_MOBILE = QStringLiteral("13800138000");

    StandinServer();
    explicit StandinServer(Options options);
    ~StandinServer();
    StandinServer(const StandinServer&) = delete;
    StandinServer& operator=(const StandinServer&) = delete;

    // "http://127.0.0.1:<port>": the API origin for NetworkClient.
    QString baseUrl() const;
    // The object store's origin, for OssClient's endpoint (ZELOX_OSS_ENDPOINT in the app).
    QString storageEndpoint() const;
    QString dataDir() const;
    const QString& smsCode() const { return m_options.smsCode; }
    // Everything the server printed so far (one "[standin] ..." line per request, SMS codes).
    QString output();
    // Stops the server and starts it again on the same data folder.
    void restart();

    // Signs mobile in through the stand-in as the sign-in screen does: asks for a code, logs in
    // with it and saves the session on `session`. Throws what the calls throw.
    LoginResponse signIn(SessionManager& session, const QString& mobile = TEST_MOBILE) const;

private:
    void start();
    void stop();

    Options m_options;
    QTemporaryDir m_dataDir;
    std::unique_ptr<QProcess> m_process;
    QString m_output;
    int m_port = 0;
};
