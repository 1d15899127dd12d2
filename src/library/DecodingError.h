#pragma once

#include <QString>
#include <stdexcept>

// A JSON value did not have the shape a typed record requires: a member is missing, null where
// a value is required, or of another JSON type.
class DecodingError : public std::runtime_error {
public:
    explicit DecodingError(const QString& description);

    QString description() const { return QString::fromStdString(what()); }
};
