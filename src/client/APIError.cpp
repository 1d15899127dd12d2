/*
 * Builds each case of the API error through a factory that sets its kind, its what() text and the
 * payload that case carries; notSent() is an invalidResponse with the sent flag cleared.
 * wentUnheard() counts as unheard an unsent request, any QNetworkReply failure, and an HTTP 429 or
 * 5xx.
 */
#include "client/APIError.h"

APIError::APIError(Kind kind)
    : m_kind(kind)
{
}

APIError APIError::requestFailed(DomainError underlying)
{
    APIError error(Kind::requestFailed);
    // The text is read from underlying before it is moved into the member on the next line.
    error.m_what = QStringLiteral("APIError.requestFailed(%1)").arg(underlying.text()).toStdString();
    error.m_underlying = std::move(underlying);
    return error;
}

APIError APIError::businessError(QString code, std::optional<QString> message)
{
    APIError error(Kind::businessError);
    error.m_what = QStringLiteral("APIError.businessError(code: %1)").arg(code).toStdString();
    error.m_code = std::move(code);
    error.m_message = std::move(message);
    return error;
}

APIError APIError::decodingError(QString description)
{
    APIError error(Kind::decodingError);
    error.m_what = QStringLiteral("APIError.decodingError(%1)").arg(description).toStdString();
    error.m_decoding = std::move(description);
    return error;
}

APIError APIError::invalidResponse()
{
    APIError error(Kind::invalidResponse);
    error.m_what = "APIError.invalidResponse";
    return error;
}

APIError APIError::notSent()
{
    // Kind and what() text stay those of invalidResponse, so only wentUnheard() tells the two
    // apart.
    APIError error = invalidResponse();
    error.m_sent = false;
    return error;
}

bool APIError::wentUnheard() const
{
    if (!m_sent)
        return true;
    if (m_kind != Kind::requestFailed || !m_underlying)
        return false;
    // A QNetworkReply failure means no HTTP answer came, so no status is looked at.
    if (m_underlying->domain() == QLatin1String("QNetworkReply"))
        return true;
    constexpr int TOO_MANY_REQUESTS = 429;
    const int status = m_underlying->code();
    // For example, 503 or 429 gives true; 404 or 600 gives false.
    return m_underlying->domain() == QLatin1String("HTTP")
        && (status == TOO_MANY_REQUESTS || (status >= 500 && status <= 599));
}
