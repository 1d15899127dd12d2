/*
 * Builds the error and its log form; what() serves the description as UTF-8, kept in m_what.
 */
#include "library/DomainError.h"

DomainError::DomainError(QString domain, int code, QString description)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_description(std::move(description))
    , m_what(m_description.toStdString())
{
}

QString DomainError::text() const
{
    return QStringLiteral("Error Domain=%1 Code=%2 \"%3\"").arg(m_domain).arg(m_code).arg(m_description);
}
