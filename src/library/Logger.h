#pragma once

#include <QString>
#include <QVariantMap>
#include <mutex>
#include <optional>

// One of the two text logs, "client.log" (HTTP traffic) and "biz.log" (business events), kept in
// the "Logs" folder of the Documents folder; the application's owner makes both and hands them to
// whatever logs. Every entry is printed to standard
// output and appended to the file with one write; entries from many threads land whole.
// Logging never fails toward its caller.
class Logger {
public:
    enum class LogType { client, biz };
    enum class LogLevel { info, error };

    // A logger of the given type whose folder is documentsDir + "/Logs". The application's owner
    // makes its two over the Documents folder; tests may make their own.
    Logger(LogType type, const QString& documentsDir);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void logInfo(const QString& category, const QString& message);
    void logError(const QString& category, const QString& message);
    // A request block from the record's "method", "url", "headers" and "body" entries.
    void logRequest(const QString& category, const QVariantMap& record);
    // A response block from the record's "status" and "body" entries.
    void logResponse(const QString& category, const QVariantMap& record);

    LogType logType() const { return m_logType; }
    QString filePath() const { return m_filePath; }
    bool hasFile() const { return m_fd >= 0; }

    static QString fileName(LogType type);
    static QString prefix(LogType type);
    static QString levelText(LogLevel level);
    static std::optional<LogLevel> levelFromText(const QString& text);

    // The entry text without its time stamp's value: exposed so tests can check layouts.
    static QString requestBlock(const QVariantMap& record);
    static QString responseBlock(const QVariantMap& record);
    // The locale's medium time style: hours, minutes and seconds, no date.
    static QString timeText();
    // `value` with every control character written as an escape ("\\n", "\\r", "\\t", "\\u001b"),
    // so a logged value (a file name, a server text) can never start a line of its own: one entry
    // is one line, but for the request and response blocks' own layout. The bidirectional
    // controls are written as the views show them ("\\u202e"), and a backslash as "\\\\", so every
    // escaped text reads back as the one value it came from.
    static QString escapeControls(const QString& value);

private:
    void setupLogFile(const QString& documentsDir);
    // Writes one entry; `message` is written as it stands.
    void log(LogLevel level, const QString& category, const QString& message);

    LogType m_logType;
    QString m_filePath;
    int m_fd = -1;
    std::mutex m_writeMutex;
};
