/*
 * Reads a movie's told length with a quick, damage-tolerant probe of every stream kind, and turns
 * any thrown error into a NaN length carrying that error's text.
 */
#include "service/edit/MovieLength.h"

#include "library/DomainError.h"

MovieLength::Result MovieLength::read(const QString& path, const InputFile::Control& control)
{
    try {
        InputFile input(
            path, InputFile::Probe::quick, InputFile::Damage::tolerate, AVMEDIA_TYPE_UNKNOWN, control);
        // NaN when the container states no length.
        return { input.toldSeconds().value_or(std::numeric_limits<double>::quiet_NaN()), {} };
    } catch (const DomainError& error) {
        return { std::numeric_limits<double>::quiet_NaN(), error.description() };
    } catch (const std::exception& error) {
        return { std::numeric_limits<double>::quiet_NaN(), QString::fromUtf8(error.what()) };
    }
}
