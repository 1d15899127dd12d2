#pragma once

#include "client/APIError.h"
#include "client/BaseResponse.h"
#include "client/JsonCodec.h"
#include "client/RequestSlots.h"
#include "library/Cancellation.h"
#include "library/DecodingError.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class SessionManager;

// The one road to the API server: a POST of a JSON body to baseURL + "/api/v0" + path, with the
// session cookie when a token is stored, logged to the client log, and the reply envelope
// unwrapped into its data or an APIError. A 401 to a request that carried the cookie of the stored
// session ends it (SessionManager::sessionRejected), which announces the sign-out to everyone.
// At most six requests are in flight at once, at most four of them background work; the others
// wait their turn here, a person's before the background's, and a request's 60 s time-out counts
// from when it is sent. A request carries the session stored when the call was made. A request
// whose cancellation is set is not sent, or is aborted where it stands, and throws
// Cancellation::Cancelled. A reply's body is read against REPLY_CAP_BYTES. Used on the main thread.
class NetworkClient {
public:
    // baseURL: the server's origin (scheme and host, no trailing slash), such as defaultBaseURL().
    // session: where the token comes from, and whose client log the traffic goes to (not owned;
    // it must outlive the client).
    NetworkClient(QString baseURL, SessionManager& session);

    static QString defaultBaseURL();
    // Whether the client may send to this origin: https, or plain http to a loopback host only,
    // since plain http would carry the session cookie in the clear.
    static bool isAcceptableOrigin(const QUrl& url);

    const QString& baseURL() const { return m_baseURL; }
    const QString& apiPrefix() const { return m_apiPrefix; }

    using Priority = RequestSlots::Priority;

    // The call is made now: the request carries the session stored at this moment, also when it
    // has to wait for its turn (a sign-out meanwhile does not strip it of its cookie). Without a
    // body, the POST sends none.
    template <typename T, typename B>
    QCoro::Task<T> request(QString path, std::optional<B> body, Cancellation cancellation = {},
        Priority priority = Priority::interactive)
    {
        return requestInSession<T, B>(
            currentSession(), std::move(path), std::move(body), std::move(cancellation), priority);
    }

    template <typename T, typename B>
    QCoro::Task<T> request(
        QString path, B body, Cancellation cancellation = {}, Priority priority = Priority::interactive)
    {
        std::optional<B> present(std::move(body));
        return request<T, B>(std::move(path), std::move(present), std::move(cancellation), priority);
    }

    // A request that carries the given session (none: no cookie), whatever is stored: ending a
    // session that is no longer the stored one.
    template <typename T, typename B>
    QCoro::Task<T> requestInSession(std::optional<QString> session, QString path, std::optional<B> body,
        Cancellation cancellation = {}, Priority priority = Priority::interactive)
    {
        std::optional<QByteArray> bytes;
        if (body)
            bytes = encodeBody(JsonCodec<B>::encode(*body));
        const QByteArray reply = co_await exchange(
            std::move(session), std::move(path), std::move(bytes), std::move(cancellation), priority);
        co_return decodeEnvelope<T>(reply);
    }

    // Steps up to the status test, in the session stored now: waits for its turn, sends, logs both
    // blocks, and yields the reply body of a 2xx reply; throws APIError otherwise (a time-out as a
    // requestFailed whose description says so, a status without a reply of the API's as one whose
    // domain is "HTTP" with the status's reason phrase, a body over REPLY_CAP_BYTES as one whose
    // description names the path and the bytes read, also logged as an error), or
    // Cancellation::Cancelled once `cancellation` is set.
    QCoro::Task<QByteArray> send(QString path, std::optional<QByteArray> body, Cancellation cancellation = {},
        Priority priority = Priority::interactive);

    // The stored session token, none when there is none.
    std::optional<QString> currentSession() const;

    // How long a request may go without a byte moving, from its send.
    static constexpr int REQUEST_TIMEOUT_MS = 60'000;
    // A shorter time-out, for tests.
    void setRequestTimeout(int ms) { m_timeoutMs = ms; }

    // The most a reply's body may hold: the API's replies are small JSON documents, and the
    // largest (a long project list, a plan of many clips) stay far below it. A reply past it is
    // aborted as soon as it says so or sends the byte past it, and fails as a request whose
    // connection was cut.
    static constexpr qint64 REPLY_CAP_BYTES = 4 * 1024 * 1024;

    // Compact JSON bytes of a request body.
    static QByteArray encodeBody(const QJsonValue& value);

    // Decodes a 2xx reply body as the envelope and yields its data, or throws APIError.
    template <typename T> static T decodeEnvelope(const QByteArray& reply)
    {
        std::optional<BaseResponse<T>> envelope;
        try {
            const auto value = JsonReader::parseFragment(reply);
            if (!value)
                throw DecodingError(QStringLiteral("the reply body is not JSON"));
            envelope = BaseResponse<T>::fromJson(*value);
        } catch (const DecodingError& e) {
            throw APIError::decodingError(e.description());
        } catch (const APIError&) {
            throw;
        } catch (const std::exception& e) {
            throw APIError::requestFailed(
                DomainError(QStringLiteral("Decoding"), 0, QString::fromUtf8(e.what())));
        }
        if (envelope->code && !envelope->code->isEmpty())
            throw APIError::businessError(*envelope->code);
        if (!envelope->data)
            throw APIError::invalidResponse();
        return std::move(*envelope->data);
    }

private:
    QCoro::Task<QByteArray> exchange(std::optional<QString> session, QString path,
        std::optional<QByteArray> body, Cancellation cancellation, Priority priority);

    QString m_baseURL;
    QString m_apiPrefix = QStringLiteral("/api/v0");
    SessionManager* m_session;
    int m_timeoutMs = REQUEST_TIMEOUT_MS;
    QNetworkAccessManager m_manager;
    RequestSlots m_slots;
};
