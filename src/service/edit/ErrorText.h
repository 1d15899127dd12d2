#pragma once

#include <QString>
#include <exception>

// How the media workers' log lines show an error: a DomainError in its full form
// ("Error Domain=… Code=… "…""), any other exception by its own message.
class ErrorText {
public:
    ErrorText() = delete;

    static QString of(const std::exception_ptr& error);
};
