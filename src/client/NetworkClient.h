#pragma once

#include "client/APIError.h"
#include "client/BaseResponse.h"
#include "client/JsonCodec.h"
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
// unwrapped into its data or an APIError. A 401 to a request that carried the cookie ends the
// stored session (SessionManager::sessionRejected), which announces the sign-out to everyone.
// Used on the main thread.
class NetworkClient {
public:
    // baseURL: the server's origin (scheme and host, no trailing slash); by default the origin
    // from ZELOX_API_BASE_URL or, without it, the built-in one. session: where the token comes
    // from; by default SessionManager::shared().
    explicit NetworkClient(QString baseURL = defaultBaseURL(), SessionManager* session = nullptr);

    static QString defaultBaseURL();
    // Whether the client may send to this origin: https, or plain http to a loopback host only,
    // since plain http would carry the session cookie in the clear.
    static bool isAcceptableOrigin(const QUrl& url);

    const QString& baseURL() const { return m_baseURL; }
    const QString& apiPrefix() const { return m_apiPrefix; }

    template <typename T, typename B> QCoro::Task<T> request(QString path, std::optional<B> body)
    {
        std::optional<QByteArray> bytes;
        if (body)
            bytes = encodeBody(JsonCodec<B>::encode(*body));
        const QByteArray reply = co_await send(path, std::move(bytes));
        co_return decodeEnvelope<T>(reply);
    }

    template <typename T, typename B> QCoro::Task<T> request(QString path, B body)
    {
        std::optional<B> present(std::move(body));
        co_return co_await request<T, B>(std::move(path), std::move(present));
    }

    // Steps up to the status test: sends, logs both blocks, and yields the reply body of a 2xx
    // reply; throws APIError otherwise.
    QCoro::Task<QByteArray> send(QString path, std::optional<QByteArray> body);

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
    QString m_baseURL;
    QString m_apiPrefix = QStringLiteral("/api/v0");
    SessionManager* m_session;
    QNetworkAccessManager m_manager;
};
