/*
 * Runs an in-process HTTP server on a background thread that sends every method on every path
 * through Impl::handle. handle() turns the library's request into a Request, asks replyFor() for a
 * reply, and writes it back, or 404 with "{}" when there is none. replyFor() records each request,
 * then tries the handler, then the front of the path's queue, then its standing reply, in that
 * order. The mutex guards the programmed replies, the handler and the recorded requests, since the
 * test thread changes them while the server thread reads them.
 */
#include "support/TestHttpServer.h"

#include <chrono>
#include <deque>
#include <httplib.h>
#include <mutex>
#include <stdexcept>
#include <thread>

struct TestHttpServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    // Mutable so the const requests() accessors can lock it.
    mutable std::mutex mutex;
    QMap<QString, Reply> standing;
    QMap<QString, std::deque<Reply>> queued;
    Handler handler;
    QList<Request> requests;

    std::optional<Reply> replyFor(const Request& request)
    {
        // The handler is copied out and called without the lock held, so a slow handler does not
        // block other requests, and a handler can call the setters without deadlocking.
        Handler h;
        {
            std::lock_guard lock(mutex);
            requests.append(request);
            h = handler;
        }
        if (h) {
            if (auto reply = h(request))
                return reply;
        }
        std::lock_guard lock(mutex);
        auto queue = queued.find(request.path);
        if (queue != queued.end() && !queue->empty()) {
            // Popped so that the next request to this path gets the next queued reply, or the
            // standing one once the queue is empty.
            Reply reply = queue->front();
            queue->pop_front();
            return reply;
        }
        const auto it = standing.constFind(request.path);
        if (it != standing.constEnd())
            return *it;
        return std::nullopt;
    }

    void handle(const httplib::Request& in, httplib::Response& out)
    {
        Request request;
        request.method = QString::fromStdString(in.method);
        request.path = QString::fromStdString(in.path);
        // The query is taken from the raw target and kept verbatim without its '?'; for
        // "/a?x=1&y=2", query becomes "x=1&y=2".
        const auto query = in.target.find('?');
        if (query != std::string::npos)
            request.query = QString::fromStdString(in.target.substr(query + 1));
        for (const auto& [name, value] : in.headers)
            request.headers.append({ QString::fromStdString(name), QString::fromStdString(value) });
        request.body = QByteArray::fromStdString(in.body);

        const auto reply = replyFor(request);
        if (!reply) {
            out.status = 404;
            out.set_content("{}", "application/json");
            return;
        }
        // The delay is spent on the server thread before anything is written, which lets a test
        // make a client wait or time out.
        if (reply->delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(reply->delayMs));
        out.status = reply->status;
        for (auto it = reply->headers.begin(); it != reply->headers.end(); ++it)
            out.set_header(it.key().toStdString(), it.value().toStdString());
        out.set_content(reply->body.toStdString(), reply->contentType.toStdString());
    }
};

std::optional<QString> TestHttpServer::Request::header(const QString& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

TestHttpServer::TestHttpServer()
    : d(std::make_unique<Impl>())
{
    auto handler = [this](const httplib::Request& in, httplib::Response& out) { d->handle(in, out); };
    // The pattern matches every path, so every method is routed to handle(), and which paths get
    // an answer is decided only by replyFor().
    const std::string any = R"(.*)";
    d->server.Get(any, handler);
    d->server.Post(any, handler);
    d->server.Put(any, handler);
    d->server.Delete(any, handler);
    d->server.Patch(any, handler);
    d->server.Options(any, handler);
    // The system picks the port; a result of 0 or below means binding failed.
    d->port = d->server.bind_to_any_port("127.0.0.1");
    if (d->port <= 0)
        throw std::runtime_error("TestHttpServer: cannot bind to 127.0.0.1");
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // Blocks construction until the listener thread is serving, so a request sent right after
    // construction is not refused.
    while (!d->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestHttpServer::~TestHttpServer()
{
    // stop() makes listen_after_bind() return on the server thread, and only then can the thread
    // be joined.
    d->server.stop();
    if (d->thread.joinable())
        d->thread.join();
}

quint16 TestHttpServer::port() const
{
    return static_cast<quint16>(d->port);
}

QString TestHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}

void TestHttpServer::setReply(const QString& path, Reply reply)
{
    std::lock_guard lock(d->mutex);
    d->standing.insert(path, std::move(reply));
}

void TestHttpServer::enqueueReply(const QString& path, Reply reply)
{
    std::lock_guard lock(d->mutex);
    d->queued[path].push_back(std::move(reply));
}

void TestHttpServer::setHandler(Handler handler)
{
    std::lock_guard lock(d->mutex);
    d->handler = std::move(handler);
}

TestHttpServer::Reply TestHttpServer::json(const QByteArray& body, int status)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

QList<TestHttpServer::Request> TestHttpServer::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->requests;
}

QList<TestHttpServer::Request> TestHttpServer::requests(const QString& path) const
{
    std::lock_guard lock(d->mutex);
    QList<Request> result;
    for (const auto& request : d->requests) {
        if (request.path == path)
            result.append(request);
    }
    return result;
}

void TestHttpServer::clearRequests()
{
    std::lock_guard lock(d->mutex);
    d->requests.clear();
}
