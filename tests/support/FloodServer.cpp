/*
 * Runs an httplib server on its own thread. Every GET, POST and PUT goes to `Impl::handle`, which
 * builds each answer from the settings current when the request arrives. `flood` and `answer`
 * change those settings under the mutex from the test's thread. The atomic counters report back
 * without locking: requests seen, flooded bytes accepted by the sink, and flooded answers ended.
 */
#include "support/FloodServer.h"

#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <httplib.h>
#include <mutex>
#include <stdexcept>
#include <thread>

// Settings are copied into each answer's provider when the answer starts, so a later `flood` or
// `answer` call only affects requests that come after it.
struct FloodServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex; // guards the answer
    bool flooding = false;
    QByteArray opening;
    QByteArray piece;
    std::optional<qint64> announced;
    // The default plain answer, used until `flood` is called.
    QByteArray body = R"({"requestId":"r","data":true})";
    int status = 200;
    std::atomic<qint64> flooded { 0 };
    std::atomic<int> ended { 0 };
    std::atomic<int> requests { 0 };

    void handle(httplib::Response& out)
    {
        // Counted before the lock, so every request is counted, flooded or not.
        ++requests;
        const std::lock_guard lock(mutex);
        out.status = status;
        if (!flooding) {
            out.set_content(body.toStdString(), "application/json");
            return;
        }
        // Each answer sends the opening once, then the piece for ever.
        auto opened = std::make_shared<bool>(false);
        const auto provide
            = [this, opened, opening = opening, piece = piece](httplib::DataSink& sink, size_t most) {
                  // If the opening is empty, the first call writes nothing and returns true. The
                  // piece starts on the next call.
                  const QByteArray& next = *opened ? piece : opening;
                  *opened = true;
                  // Each call starts again from the beginning of the opening or the piece. A piece
                  // cut short by `most` is not resumed on the next call.
                  const size_t size = std::min(size_t(next.size()), most);
                  // An empty chunk would end a chunked body.
                  if (size == 0)
                      return true;
                  // Returning false ends the answer; this is how the provider sees that the caller
                  // has gone.
                  if (!sink.write(next.constData(), size))
                      return false;
                  flooded += qint64(size);
                  return true;
              };
        // Counts every ended flood, whether it ended by the caller leaving or by finishing.
        const auto release = [this](bool) { ++ended; };
        // With a length, the server announces a Content-Length of `announced` and the provider is
        // offered at most the bytes still remaining. Without one, the body is chunked and has no
        // end of its own.
        if (announced) {
            out.set_content_provider(
                size_t(*announced), "application/json",
                [provide](size_t, size_t length, httplib::DataSink& sink) { return provide(sink, length); },
                release);
        } else {
            out.set_chunked_content_provider(
                "application/json",
                [provide](size_t, httplib::DataSink& sink) { return provide(sink, SIZE_MAX); }, release);
        }
    }
};

FloodServer::FloodServer()
    : d(std::make_unique<Impl>())
{
    // A write to a caller that has gone must fail, not end the test: the server library sends
    // without MSG_NOSIGNAL.
    std::signal(SIGPIPE, SIG_IGN);
    const auto handler = [this](const httplib::Request&, httplib::Response& out) { d->handle(out); };
    const std::string any = R"(.*)";
    d->server.Get(any, handler);
    d->server.Post(any, handler);
    d->server.Put(any, handler);
    // Binds to a port the system picks before the thread starts, so `baseUrl` is known as soon as
    // the constructor returns.
    d->port = d->server.bind_to_any_port("127.0.0.1");
    if (d->port <= 0)
        throw std::runtime_error("FloodServer: cannot bind to 127.0.0.1");
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // Waits until the server accepts, so the test's first request cannot arrive before it is
    // listening.
    while (!d->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FloodServer::~FloodServer()
{
    // Stops the listener from this thread, then joins, so the server's members outlive its thread.
    d->server.stop();
    if (d->thread.joinable())
        d->thread.join();
}

QString FloodServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}

void FloodServer::flood(QByteArray opening, QByteArray piece, std::optional<qint64> announced, int status)
{
    const std::lock_guard lock(d->mutex);
    d->flooding = true;
    d->status = status;
    d->opening = std::move(opening);
    d->piece = std::move(piece);
    d->announced = announced;
}

void FloodServer::answer(QByteArray body, int status)
{
    const std::lock_guard lock(d->mutex);
    d->flooding = false;
    d->body = std::move(body);
    d->status = status;
}

qint64 FloodServer::floodedBytes() const
{
    return d->flooded;
}

int FloodServer::floodsEnded() const
{
    return d->ended;
}

int FloodServer::requests() const
{
    return d->requests;
}

void FloodServer::checkClientWentNearCap(qint64 cap, qint64 held, bool announced) const
{
    // What the server got out before the client went: the cap, what the network layer's
    // buffers and the sockets' kernel buffers hold, and no more.
    QTRY_COMPARE_WITH_TIMEOUT(floodsEnded(), 1, 30'000);
    // The flooded byte count is read after the answer has ended, so it is final.
    const qint64 sent = floodedBytes();
    qInfo("sent %lld bytes, held at most %lld bytes more than before", sent, held);
    // A chunked body tells the client its size only as it reads, so the client must have taken in
    // more than the cap before leaving. With a Content-Length, the client may refuse before
    // reading any body.
    if (!announced)
        QVERIFY2(sent > cap, qPrintable(QString::number(sent)));
    // The 16 MiB margin covers the bytes held in buffers between the server and the client when
    // the client leaves.
    QVERIFY2(sent < cap + 16 * 1024 * 1024, qPrintable(QString::number(sent)));
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator keeps a count of its own.
    QVERIFY2(held < cap + 1024 * 1024, qPrintable(QString::number(held)));
#else
    Q_UNUSED(held)
#endif
}
