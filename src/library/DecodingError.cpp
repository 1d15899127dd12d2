/*
 * Stores the description as UTF-8 in std::runtime_error, so what() returns it.
 */
#include "library/DecodingError.h"

DecodingError::DecodingError(const QString& description)
    : std::runtime_error(description.toStdString())
{
}
