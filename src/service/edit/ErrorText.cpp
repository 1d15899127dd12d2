/*
 * Turns a stored exception into log text by rethrowing it and catching DomainError first, so it is
 * shown through text(); other std::exceptions show what(), and anything else shows "unknown
 * error".
 */
#include "service/edit/ErrorText.h"

#include "library/DomainError.h"

QString ErrorText::of(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DomainError& domainError) {
        return domainError.text();
    } catch (const std::exception& other) {
        return QString::fromLocal8Bit(other.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
