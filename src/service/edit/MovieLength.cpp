#include "service/edit/MovieLength.h"

#include "library/DomainError.h"
#include "media/read/InputFile.h"

MovieLength::Result MovieLength::read(const QString& path)
{
    try {
        InputFile input(path, InputFile::Probe::quick);
        return { input.durationSeconds(), {} };
    } catch (const DomainError& error) {
        return { std::numeric_limits<double>::quiet_NaN(), error.description() };
    } catch (const std::exception& error) {
        return { std::numeric_limits<double>::quiet_NaN(), QString::fromUtf8(error.what()) };
    }
}
