#include "client/ReplyBody.h"

#include <QMetaObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <algorithm>

ReplyBody::ReplyBody(QNetworkReply& reply, qint64 cap)
    : ReplyBody(reply, cap, cap, {})
{
}

ReplyBody::ReplyBody(QNetworkReply& reply, qint64 cap, qint64 successCap, Sink sink)
    : m_reply(&reply)
    , m_cap(cap)
    , m_successCap(successCap)
    , m_sink(std::move(sink))
{
    // The network layer reads the socket only while the reply's buffers have room: what the server
    // sends beyond them waits in the kernel, and past the cap it is never read. The limit reaches
    // the network thread only once the request has started there, which for a request with a
    // body is from the event loop: it is set now, once more right after that start, and again
    // with the headers (a followed redirect starts anew).
    reply.setReadBufferSize(CHUNK);
    // The reply may be gone by then, with its manager, while this object waits in a coroutine
    // that is never resumed.
    const QPointer<QNetworkReply> target(&reply);
    QMetaObject::invokeMethod(
        &m_context,
        [target] {
            if (target)
                target->setReadBufferSize(CHUNK);
        },
        Qt::QueuedConnection);
    QObject::connect(&reply, &QNetworkReply::metaDataChanged, &m_context, [this] {
        m_reply->setReadBufferSize(CHUNK);
        checkAnnounced();
    });
    QObject::connect(&reply, &QNetworkReply::readyRead, &m_context, [this] { take(); });
    // What is left in the reply's buffers at its end is taken before whoever waits for the end
    // (connected later) resumes.
    QObject::connect(&reply, &QNetworkReply::finished, &m_context, [this] { take(); });
}

ReplyBody::~ReplyBody() = default;

void ReplyBody::prepare(QNetworkRequest& request)
{
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // A compressed body would be inflated by the network layer before anything of it is read here,
    // a thousandfold for a crafted one.
    request.setRawHeader("Accept-Encoding", "identity");
}

bool ReplyBody::toSink() const
{
    if (!m_sink)
        return false;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status <= 299;
}

qint64 ReplyBody::capNow() const
{
    return toSink() ? m_successCap : m_cap;
}

void ReplyBody::checkAnnounced()
{
    if (m_tooLarge || m_sinkFailed)
        return;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (!length.isValid())
        return;
    m_announced = length.toLongLong();
    if (m_announced > capNow()) {
        m_tooLarge = true;
        abort();
    }
}

void ReplyBody::take()
{
    if (m_tooLarge || m_sinkFailed)
        return;
    checkAnnounced();
    if (m_tooLarge)
        return;
    const bool sink = toSink();
    const qint64 cap = capNow();
    for (;;) {
        // One byte past the cap tells the body is over it: no more is read.
        const qint64 wanted = std::min({ m_reply->bytesAvailable(), CHUNK, cap + 1 - m_received });
        if (wanted <= 0)
            return;
        const QByteArray chunk = m_reply->read(wanted);
        if (chunk.isEmpty())
            return;
        m_received += chunk.size();
        if (m_received > cap) {
            m_tooLarge = true;
            abort();
            return;
        }
        if (sink) {
            if (!m_sink(chunk)) {
                m_sinkFailed = true;
                abort();
                return;
            }
            continue;
        }
        // Grown by doubling as usual, but never past the cap: the body held stays within it.
        const qint64 needed = m_bytes.size() + chunk.size();
        if (needed > m_bytes.capacity())
            m_bytes.reserve(std::min(cap, std::max(needed, 2 * qint64(m_bytes.capacity()))));
        m_bytes.append(chunk);
    }
}

void ReplyBody::abort()
{
    // Dropped with the reply, should it go first.
    QNetworkReply* reply = m_reply;
    QMetaObject::invokeMethod(
        reply, [reply] { reply->abort(); }, Qt::QueuedConnection);
}

QString ReplyBody::tooLargeText() const
{
    const QString path = m_reply->request().url().path();
    const qint64 cap = capNow();
    if (m_announced > cap) {
        return QStringLiteral("the reply to %1 announces %2 bytes, over its cap of %3: aborted after %4 "
                              "bytes read")
            .arg(path)
            .arg(m_announced)
            .arg(cap)
            .arg(m_received);
    }
    return QStringLiteral("the reply to %1 is over its cap of %2 bytes: aborted after %3 bytes read")
        .arg(path)
        .arg(cap)
        .arg(m_received);
}
