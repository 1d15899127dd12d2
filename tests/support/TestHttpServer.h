#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// A real HTTP server on 127.0.0.1 and a free port, for tests: it answers with replies the test
// programs (per path, one-shot queues, or a handler) and records every request it got.
// Unprogrammed paths get 404. Safe to program and inspect while it serves.
class TestHttpServer {
public:
    struct Request {
        QString method;
        QString path; // without the query
        QString query; // raw, without "?"
        QList<std::pair<QString, QString>> headers;
        QByteArray body;

        // Case-insensitive; none when absent.
        std::optional<QString> header(const QString& name) const;
    };

    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QMap<QString, QString> headers;
        int delayMs = 0;
    };

    using Handler = std::function<std::optional<Reply>(const Request&)>;

    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;

    // The reply for every request to this path (any method), until replaced.
    void setReply(const QString& path, Reply reply);
    // A reply used once, before the path's standing reply; several queue up in order.
    void enqueueReply(const QString& path, Reply reply);
    // Consulted first for every request; a handler that gives none falls through to the above.
    void setHandler(Handler handler);

    static Reply json(const QByteArray& body, int status = 200);

    QList<Request> requests() const;
    QList<Request> requests(const QString& path) const;
    void clearRequests();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
