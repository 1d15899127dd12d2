#pragma once

#include "library/Logger.h"
#include "support/LogLines.h"

#include <QDir>
#include <QStandardPaths>
#include <QStringList>

// A place in a log: since() gives the lines the log wrote after it was made, as LogLines reads
// them; by default the business log of the test's Documents folder, where the test's own session
// store (TestSession) and owner (TestOwner) log.
class LogMark {
public:
    LogMark()
        : LogMark(QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                      .filePath(QStringLiteral("Logs/") + Logger::fileName(Logger::LogType::biz)))
    {
    }
    explicit LogMark(const Logger& logger)
        : LogMark(logger.filePath())
    {
    }
    QStringList since() const { return LogLines::read(m_path).mid(m_start); }

private:
    explicit LogMark(QString path)
        : m_path(std::move(path))
        , m_start(LogLines::read(m_path).size())
    {
    }

    QString m_path;
    qsizetype m_start;
};
