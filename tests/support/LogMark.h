#pragma once

#include "library/Logger.h"
#include "support/LogLines.h"

#include <QStringList>

// A place in a log: since() gives the lines `logger` (the business log unless told) wrote after it
// was made, as LogLines reads them.
class LogMark {
public:
    explicit LogMark(const Logger& logger = Logger::biz())
        : m_logger(logger)
        , m_start(LogLines::read(logger).size())
    {
    }

    QStringList since() const { return LogLines::read(m_logger).mid(m_start); }

private:
    const Logger& m_logger;
    qsizetype m_start;
};
