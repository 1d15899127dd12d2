#pragma once

#include <QString>
#include <QStringList>

class Logger;

// What a logger wrote to its file, one entry per line as "LEVEL CATEGORY message" (the time and
// the log's tag left out), for tests that check log lines.
class LogLines {
public:
    LogLines() = delete;

    static QStringList read(const Logger& logger);
    // The same, of the log file at `filePath`.
    static QStringList read(const QString& filePath);
};
