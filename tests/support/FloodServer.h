#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

// A real HTTP server on 127.0.0.1 and a free port whose answers may not end, for tests of the cap
// on a reply's body: while flooding, every request (any method and path) is answered with an
// opening and then one piece again and again until the caller goes, chunked or under a
// Content-Length past any cap; otherwise with a plain body. It counts the body bytes the kernel
// took from it, which bounds what the caller let in (its socket buffers hold the rest).
class FloodServer {
public:
    // Answers `{"requestId":"r","data":true}` until told otherwise.
    FloodServer();
    ~FloodServer();
    FloodServer(const FloodServer&) = delete;
    FloodServer& operator=(const FloodServer&) = delete;

    // "http://127.0.0.1:<port>"
    QString baseUrl() const;

    // Requests from now on get `status`, `opening` and then `piece` until they go: chunked, or
    // after a Content-Length of `announced` bytes.
    void flood(QByteArray opening, QByteArray piece, std::optional<qint64> announced = std::nullopt,
        int status = 200);
    // Requests from now on get `body` (any status; Content-Length told).
    void answer(QByteArray body, int status = 200);

    // The flooded body bytes sent so far, and how many flooded answers have ended (their caller
    // gone, or the announced length reached).
    qint64 floodedBytes() const;
    int floodsEnded() const;
    int requests() const;

    // Checks, as a test's own lines would (the caller returns on QTest::currentTestFailed()),
    // that a client with a cap of `cap` bytes on the body went: waits for the flooded answer to
    // end, then checks that what this server got out was past the cap (unless a Content-Length
    // told the client first) and short of the cap by more than the network layer's and the
    // sockets' buffers hold, and that `held`, the heap's growth meanwhile, stayed near the cap.
    void checkClientWentNearCap(qint64 cap, qint64 held, bool announced) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
