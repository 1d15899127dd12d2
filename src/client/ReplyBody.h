#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class QNetworkReply;
class QNetworkRequest;

// The body of a network reply, read as it comes against a cap that fits what the reply can hold,
// so that a body that never ends (a broken gateway, a captive portal, a hostile server) cannot
// take the app's memory. The reply's own buffers hold at most CHUNK bytes (the network layer
// stops reading its socket while they are full), this object at most the cap and one byte more;
// a Content-Length past the cap, or a byte past it, aborts the reply at once. Made right after
// the request is sent, on the reply's thread, and kept until the reply has finished; it reads
// nothing once it goes.
class ReplyBody {
public:
    // Takes the bytes of a 2xx body in place of memory; false when it could not (a full disk):
    // the reply is then aborted.
    using Sink = std::function<bool(const QByteArray&)>;

    // What the network layer's buffers of the reply hold at most.
    static constexpr qint64 CHUNK = 64 * 1024;

    // Readies a request whose reply will be read by a ReplyBody: over HTTP/1.1, where the limit of
    // the reply's buffers holds the server back through TCP's flow control (over HTTP/2 the
    // network layer grants the server more data as it arrives, whatever has been read), and
    // uncompressed, so that the bytes counted are the bytes held. It sets a header of the
    // transport's own, which the client log does not show: called after the headers are logged.
    static void prepare(QNetworkRequest& request);

    // The body is kept in memory, `cap` bytes at most.
    ReplyBody(QNetworkReply& reply, qint64 cap);
    // A 2xx body goes to `sink`, `successCap` bytes at most; the body of any other status is kept
    // in memory, `cap` bytes at most.
    ReplyBody(QNetworkReply& reply, qint64 cap, qint64 successCap, Sink sink);
    ~ReplyBody();
    ReplyBody(const ReplyBody&) = delete;
    ReplyBody& operator=(const ReplyBody&) = delete;

    // The body kept in memory.
    const QByteArray& bytes() const { return m_bytes; }
    // The bytes taken from the reply so far, kept or handed to the sink.
    qint64 received() const { return m_received; }
    // The body was over its cap, and the reply was aborted for it.
    bool tooLarge() const { return m_tooLarge; }
    // The sink refused bytes, and the reply was aborted for it.
    bool sinkFailed() const { return m_sinkFailed; }
    // What a reply over its cap was: its path, the cap, what its Content-Length said and how much
    // was read, e.g. "the reply to /api/v0/project/list is over its cap of 4194304 bytes:
    // aborted after 4194305 bytes read".
    QString tooLargeText() const;

private:
    // The cap of the body now: the status is known once the headers are in.
    qint64 capNow() const;
    bool toSink() const;
    void checkAnnounced();
    void take();
    // Ends the reply from the event loop: an abort emits its end at once, and whoever waits for
    // the end must not resume inside this object's handler.
    void abort();

    QNetworkReply* m_reply;
    qint64 m_cap;
    qint64 m_successCap;
    Sink m_sink;
    QByteArray m_bytes;
    qint64 m_received = 0;
    qint64 m_announced = -1;
    bool m_tooLarge = false;
    bool m_sinkFailed = false;
    // The context of the connections to the reply: gone with this object, they call nothing more.
    // Declared last, so it goes first.
    QObject m_context;
};
