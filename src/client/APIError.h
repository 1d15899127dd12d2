#pragma once

#include "library/DomainError.h"

#include <QString>
#include <exception>
#include <optional>
#include <string>

// The error of every API call. Callers catch it like any error; only tests tell the cases apart.
class APIError : public std::exception {
public:
    enum class Kind { requestFailed, businessError, decodingError, invalidResponse };

    // Sending failed, the status was outside 200..299, or another error arose while decoding.
    static APIError requestFailed(DomainError underlying);
    // The envelope carried a non-empty code.
    static APIError businessError(QString code, std::optional<QString> message = std::nullopt);
    // The reply did not decode as the envelope and its payload.
    static APIError decodingError(QString description);
    // The envelope had no data (and, through notSent(), an address never sent to).
    static APIError invalidResponse();
    // An invalidResponse raised before anything was sent: the address did not parse or leads to
    // an origin the client does not send to. Only wentUnheard() tells it from the other.
    static APIError notSent();

    Kind kind() const { return m_kind; }
    const std::optional<DomainError>& underlying() const { return m_underlying; }
    const QString& code() const { return m_code; }
    const std::optional<QString>& message() const { return m_message; }
    const QString& decodingDescription() const { return m_decoding; }

    // Whether the API server may never have taken the request in: no HTTP answer at all (the
    // connection refused or cut, the time-out), or a status that says it was not handled: a 5xx
    // (a gateway that never reached the server, or the server failing) or a 429 (too many
    // requests), or the request was never sent at all. Any other status, or a reply that did not
    // decode, is the server's answer.
    bool wentUnheard() const;

    QString description() const { return QString::fromStdString(m_what); }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    explicit APIError(Kind kind);

    Kind m_kind;
    std::optional<DomainError> m_underlying;
    QString m_code;
    std::optional<QString> m_message;
    QString m_decoding;
    std::string m_what;
    bool m_sent = true;
};
