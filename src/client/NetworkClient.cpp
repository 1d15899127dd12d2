#include "client/NetworkClient.h"

#include "client/OwnedReply.h"
#include "client/ReplyBody.h"
#include "client/SessionManager.h"
#include "library/Logger.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QVariantMap>
#include <qcoro/qcoronetworkreply.h>

#ifndef ZELOX_DEFAULT_API_BASE_URL
#define ZELOX_DEFAULT_API_BASE_URL "https://api.zelo.studio"
#endif

namespace {
const QString CATEGORY = QStringLiteral("NETWORK");
constexpr int HTTP_UNAUTHORIZED = 401;

QVariant bodyForLog(const std::optional<QByteArray>& body)
{
    if (body) {
        if (auto value = JsonReader::parseFragment(*body))
            return QVariant::fromValue(*value);
    }
    return QString();
}

// Whether an exchange that did get a status line still failed as a whole: the connection broke,
// timed out or spoke garbage before the reply was complete. Qt also reports some complete replies
// as errors of its own (a 407 as a proxy error, a redirect it will not follow): those are replies
// with a status like any other.
bool brokeOff(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::NoError:
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::TooManyRedirectsError:
        return false;
    case QNetworkReply::ProtocolFailure:
        return true;
    default:
        return error < QNetworkReply::ProxyConnectionRefusedError;
    }
}

// The standard reason phrase of an HTTP status (RFC 9110 and RFC 6585), for an answer that
// carries none: over HTTP/2 no answer does. Empty for a status without one.
struct ReasonPhrase {
    int status;
    const char* text;
};
constexpr ReasonPhrase REASON_PHRASES[] = {
    { 100, "Continue" },
    { 101, "Switching Protocols" },
    { 200, "OK" },
    { 201, "Created" },
    { 202, "Accepted" },
    { 203, "Non-Authoritative Information" },
    { 204, "No Content" },
    { 205, "Reset Content" },
    { 206, "Partial Content" },
    { 300, "Multiple Choices" },
    { 301, "Moved Permanently" },
    { 302, "Found" },
    { 303, "See Other" },
    { 304, "Not Modified" },
    { 305, "Use Proxy" },
    { 307, "Temporary Redirect" },
    { 308, "Permanent Redirect" },
    { 400, "Bad Request" },
    { 401, "Unauthorized" },
    { 402, "Payment Required" },
    { 403, "Forbidden" },
    { 404, "Not Found" },
    { 405, "Method Not Allowed" },
    { 406, "Not Acceptable" },
    { 407, "Proxy Authentication Required" },
    { 408, "Request Timeout" },
    { 409, "Conflict" },
    { 410, "Gone" },
    { 411, "Length Required" },
    { 412, "Precondition Failed" },
    { 413, "Content Too Large" },
    { 414, "URI Too Long" },
    { 415, "Unsupported Media Type" },
    { 416, "Range Not Satisfiable" },
    { 417, "Expectation Failed" },
    { 421, "Misdirected Request" },
    { 422, "Unprocessable Content" },
    { 426, "Upgrade Required" },
    { 428, "Precondition Required" },
    { 429, "Too Many Requests" },
    { 431, "Request Header Fields Too Large" },
    { 500, "Internal Server Error" },
    { 501, "Not Implemented" },
    { 502, "Bad Gateway" },
    { 503, "Service Unavailable" },
    { 504, "Gateway Timeout" },
    { 505, "HTTP Version Not Supported" },
};

QString standardReasonPhrase(int status)
{
    for (const ReasonPhrase& phrase : REASON_PHRASES) {
        if (phrase.status == status)
            return QString::fromLatin1(phrase.text);
    }
    return QString();
}

} // namespace

NetworkClient::NetworkClient(QString baseURL, SessionManager& session)
    : m_baseURL(std::move(baseURL))
    , m_session(&session)
{
}

QString NetworkClient::defaultBaseURL()
{
    const QString fromEnvironment = qEnvironmentVariable("ZELOX_API_BASE_URL");
    return fromEnvironment.isEmpty() ? QStringLiteral(ZELOX_DEFAULT_API_BASE_URL) : fromEnvironment;
}

bool NetworkClient::isAcceptableOrigin(const QUrl& url)
{
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QByteArray NetworkClient::encodeBody(const QJsonValue& value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

std::optional<QString> NetworkClient::currentSession() const
{
    std::optional<QString> token = m_session->getUserConfig().sessionToken();
    if (token && token->isEmpty())
        token.reset();
    return token;
}

QCoro::Task<QByteArray> NetworkClient::send(
    QString path, std::optional<QByteArray> body, Cancellation cancellation, Priority priority)
{
    return exchange(currentSession(), std::move(path), std::move(body), std::move(cancellation), priority);
}

QCoro::Task<QByteArray> NetworkClient::exchange(std::optional<QString> token, QString path,
    std::optional<QByteArray> body, Cancellation cancellation, Priority priority)
{
    const QUrl url(m_baseURL + m_apiPrefix + path, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() || !isAcceptableOrigin(url))
        throw APIError::notSent();
    if (token && token->isEmpty())
        token.reset();

    QNetworkRequest request(url);
    request.setTransferTimeout(m_timeoutMs);
    // The cookie is the session the call was made in; the manager neither keeps nor adds cookies
    // of its own.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // A followed redirect carries the cookie along, so one that leaves the origin is not followed:
    // its 3xx is the reply, and the call fails with that status.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setRawHeader("Content-Type", "application/json");
    if (token)
        request.setRawHeader("Cookie", "sessionid=" + token->toUtf8());

    co_await m_slots.acquire(cancellation, priority);
    const RequestSlots::Held slot(m_slots, priority);
    // Work called off while it waited sends nothing.
    cancellation.check();

    QVariantMap headers;
    for (const QByteArray& name : request.rawHeaderList())
        headers.insert(QString::fromUtf8(name), QString::fromUtf8(request.rawHeader(name)));
    m_session->clientLog().logRequest(CATEGORY,
        QVariantMap { { QStringLiteral("method"), QStringLiteral("POST") },
            { QStringLiteral("url"), url.toString() }, { QStringLiteral("headers"), headers },
            { QStringLiteral("body"), bodyForLog(body) } });

    // Without a body the POST still says "Content-Length: 0": servers refuse a POST of unknown length.
    ReplyBody::prepare(request);
    const OwnedReply reply(m_manager.post(request, body.value_or(QByteArray())));
    const ReplyBody replyBody(*reply, REPLY_CAP_BYTES);
    {
        // Called off: the request is aborted where it stands and its answer dropped.
        const Cancellation::Subscription subscription = reply.abortWhenCancelled(cancellation);
        co_await qCoro(reply.get()).waitForFinished();
    }
    cancellation.check();

    // A body past what any reply of the API holds was cut off where it stood: no answer of the
    // server's to act on, whatever its status said. Like a connection cut, it may never have
    // reached the server.
    if (replyBody.tooLarge()) {
        const QString text = replyBody.tooLargeText();
        m_session->clientLog().logError(CATEGORY, text);
        throw APIError::requestFailed(
            DomainError(QStringLiteral("QNetworkReply"), QNetworkReply::OperationCanceledError, text));
    }
    // No status means no HTTP reply came at all; error statuses are handled below.
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (OwnedReply::timedOut(*reply)) {
        throw APIError::requestFailed(DomainError(QStringLiteral("QNetworkReply"),
            QNetworkReply::TimeoutError, OwnedReply::timeoutText(m_timeoutMs)));
    }
    if (!statusAttribute.isValid() || brokeOff(error)) {
        throw APIError::requestFailed(
            DomainError(QStringLiteral("QNetworkReply"), static_cast<int>(error), reply->errorString()));
    }
    const int status = statusAttribute.toInt();
    const QByteArray bytes = replyBody.bytes();

    const auto parsed = JsonReader::parseFragment(bytes);
    m_session->clientLog().logResponse(CATEGORY,
        QVariantMap { { QStringLiteral("status"), status },
            { QStringLiteral("body"),
                parsed ? QVariant::fromValue(*parsed) : QVariant(QStringLiteral("无法解码的响应数据")) } });

    // The server no longer knows the session the request carried: when it is still the stored one,
    // it is over, and the user signs in again. Whoever waits for this reply finds the session gone
    // and drops it.
    if (status == HTTP_UNAUTHORIZED && token) {
        m_session->sessionRejected(*token);
        // The sign-out called off the work this request was part of: its failure is nobody's.
        cancellation.check();
    }
    if (status < 200 || status > 299) {
        // The status says what went wrong; its reason phrase says it in words, the standard one
        // when the answer gave none.
        QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
        if (reason.isEmpty())
            reason = standardReasonPhrase(status);
        throw APIError::requestFailed(DomainError(QStringLiteral("HTTP"), status, reason));
    }
    co_return bytes;
}
