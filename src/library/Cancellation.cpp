#include "library/Cancellation.h"

Cancellation::Cancellation()
    : m_flag(std::make_shared<std::atomic<bool>>(false))
{
}

void Cancellation::cancel() const
{
    m_flag->store(true);
}

bool Cancellation::isCancelled() const
{
    return m_flag->load();
}

void Cancellation::check() const
{
    if (isCancelled())
        throw Cancelled();
}

bool Cancellation::isCancellation(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const Cancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}
