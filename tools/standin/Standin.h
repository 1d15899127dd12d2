#pragma once

#include "ObjectStore.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// A stand-in for the API server and the object-storage service, on one loopback port: every API
// call under "/api/v0" answered in the reply envelope, sign-in by SMS code (printed to the console)
// with sessions by cookie, projects, temporary storage credentials, the object store (path-style
// "/<bucket>/<key>") and a planning service that describes stored frames and plans rough cuts.
// Users, sessions, projects, credentials and plans are kept in <data>/state.json, objects in
// <data>/objects, so a restart keeps them.
class Standin {
public:
    struct Options {
        QString dataDir;
        QString fixedSmsCode; // empty: a random code per request
        int stsLifetimeSeconds = 3600;
        int sessionLifetimeSeconds = 30 * 24 * 3600;
        // A file naming paths, one a line, read at every request: a request whose path starts with
        // one of them is answered 200 with a JSON body that never ends, as a broken gateway might
        // (the file may change while the server runs). Empty: none.
        QString endlessPathsFile;
    };

    explicit Standin(Options options);
    ~Standin();

    // Binds 127.0.0.1:port (0 picks a free one) and yields the port, or none.
    std::optional<int> bind(int port);
    // Serves until stop() or the process ends; blocks.
    void serve();
    void stop();

    static inline const QString BUCKET = QStringLiteral("zelox-standin");
    static inline const QString REGION = QStringLiteral("cn-beijing");

private:
    // A signed-in caller: the hash of its session token and its user.
    struct Session {
        QString tokenHash;
        QString userId;
    };

    struct SmsCode {
        QString code;
        QDateTime expiresAt;
        int attemptsLeft;
    };

    // Answers with a body that never ends when the endless-paths file names the request's path.
    bool answeredEndlessly(const httplib::Request& in, httplib::Response& out);
    void handleApi(const httplib::Request& in, httplib::Response& out);
    void handleStorage(const httplib::Request& in, httplib::Response& out);

    // API calls; they throw ApiFailure (see the source) for every refusal.
    QJsonValue call(const QString& path, const QJsonObject& body, const std::optional<Session>& session);
    QJsonValue sendSmsCode(const QJsonObject& body);
    QJsonValue login(const QJsonObject& body);
    QJsonValue profile(const QString& userId);
    QJsonValue createProject(const QJsonObject& body, const QString& userId);
    QJsonValue listProjects(const QJsonObject& body, const QString& userId);
    QJsonValue issueCredentials(const QString& userId);
    QJsonValue describeFrames(const QJsonObject& body, const QString& userId);
    QJsonValue planSteps(const QJsonObject& body, const QString& userId);

    std::optional<Session> session(const httplib::Request& in);
    void endSession(const Session& session);
    std::optional<ObjectStore::Grant> grant(const QString& accessKeyId);
    void countUsage(const QString& userId);
    QJsonObject projectOf(const QString& userId, const QString& projId) const;
    void save();

    Options m_options;
    std::unique_ptr<httplib::Server> m_server;
    int m_port = 0;
    std::unique_ptr<ObjectStore> m_objects;
    std::mutex m_mutex; // guards what follows
    QJsonObject m_state;
    QHash<QString, SmsCode> m_smsCodes;
};
