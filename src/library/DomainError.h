#pragma once

#include <QString>
#include <exception>
#include <string>

// An error value made of a domain word, an integer code and a description, as the media workers
// and the transport report them. No caller branches on domain or code; they exist for logs and tests.
class DomainError : public std::exception {
public:
    DomainError(QString domain, int code, QString description);

    const QString& domain() const { return m_domain; }
    int code() const { return m_code; }
    const QString& description() const { return m_description; }

    // "Error Domain=<domain> Code=<code> "<description>"", the form a log line shows.
    QString text() const;
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_domain;
    int m_code;
    QString m_description;
    std::string m_what;
};
