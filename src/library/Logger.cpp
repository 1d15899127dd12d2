/*
 * Writes one log file of entries, each also echoed to the console. The constructor opens
 * client.log or biz.log under the Logs folder of the given directory for appending; log() formats
 * a single entry with level, time, type prefix and category and writes it under a mutex. The
 * public entry points escape control characters in every piece they pass in, and the request and
 * response blocks escape or redact each value separately before joining them, so the blocks' own
 * line feeds stay real while no value can break a line. Entries still reach the console when the
 * file cannot be set up.
 */
#include "library/Logger.h"

#include "library/Console.h"
#include "library/ControlEscape.h"
#include "library/JsonText.h"
#include "library/LogRedactor.h"
#include "library/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTime>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {
QString bodyText(const QVariant& body)
{
    // Secrets are masked before any writing, so neither the JSON nor the fallback text can show
    // them.
    const QVariant redacted = LogRedactor::redactBody(body);
    if (auto text = JsonText::write(redacted))
        return *text;
    // Only for bodies JsonText cannot write: their text, escaped, or their type name when that
    // text is empty.
    return redacted.toString().isEmpty() ? QString::fromLatin1(redacted.typeName())
                                         : Logger::escapeControls(redacted.toString());
}

} // namespace

Logger::Logger(LogType type, const QString& documentsDir)
    : m_logType(type)
{
    setupLogFile(documentsDir);
}

Logger::~Logger()
{
    // Only a descriptor that setup opened is closed.
    if (m_fd >= 0)
        ::close(m_fd);
}

QString Logger::fileName(LogType type)
{
    return type == LogType::client ? QStringLiteral("client.log") : QStringLiteral("biz.log");
}

QString Logger::prefix(LogType type)
{
    return type == LogType::client ? QStringLiteral("CLIENT") : QStringLiteral("BIZ");
}

QString Logger::levelText(LogLevel level)
{
    return level == LogLevel::info ? QStringLiteral("INFO") : QStringLiteral("ERROR");
}

std::optional<Logger::LogLevel> Logger::levelFromText(const QString& text)
{
    // Exact and case-sensitive: "info" gives none.
    if (text == QLatin1String("INFO"))
        return LogLevel::info;
    if (text == QLatin1String("ERROR"))
        return LogLevel::error;
    return std::nullopt;
}

void Logger::setupLogFile(const QString& documentsDir)
{
    const QString folder = QDir(documentsDir).filePath(QStringLiteral("Logs"));
    // The path is set before the folder check, so it is known even when setup fails.
    m_filePath = QDir(folder).filePath(fileName(m_logType));
    // Failure is reported on the console and setup stops.
    if (!QFileInfo::exists(folder) && !QDir().mkpath(folder)) {
        Console::printLine(
            QStringLiteral("Error setting up log file: could not create the folder %1").arg(folder));
        return;
    }
    // Opened for appending, so every write lands at the end and nothing earlier is overwritten,
    // also when another process appends to the same file. The logs hold mobile numbers and user
    // ids: only their owner may read them.
    m_fd = PrivateFile::openForAppend(m_filePath);
    if (m_fd < 0) {
        Console::printLine(QStringLiteral("Error setting up log file: %1 (%2)")
                               .arg(QString::fromLocal8Bit(std::strerror(errno)), m_filePath));
    }
}

QString Logger::timeText()
{
    // Qt has no "medium" time style: take the long one and drop its time-zone field.
    const QLocale locale = QLocale::system();
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Removes every 't' letter of the format and trims the blank it leaves, e.g. "HH:mm:ss t"
    // becomes "HH:mm:ss".
    format.remove(QLatin1Char('t'));
    format = format.trimmed();
    return locale.toString(QTime::currentTime(), format);
}

void Logger::log(LogLevel level, const QString& category, const QString& message)
{
    // E.g. "[INFO] [10:04:05] [CLIENT-Auth] signed in" followed by a line feed.
    const QString entry = QStringLiteral("[%1] [%2] [%3-%4] %5\n")
                              .arg(levelText(level), timeText(), prefix(m_logType), category, message);
    // Encoded before the lock, so only the writes are serialized.
    const QByteArray bytes = entry.toUtf8();

    // Entries logged concurrently through this logger stay whole and in the same order on the
    // console and in the file.
    std::lock_guard lock(m_writeMutex);
    Console::printEntry(bytes);
    if (m_fd < 0)
        return;
    qsizetype written = 0;
    // write() may take fewer bytes than asked; the loop resumes at the offset reached.
    while (written < bytes.size()) {
        const ssize_t n
            = ::write(m_fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0) {
            // A write interrupted by a signal is retried; any other error drops the rest of this
            // entry after reporting it.
            if (errno == EINTR)
                continue;
            Console::printLine(QStringLiteral("Error writing to log file: %1")
                                   .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return;
        }
        written += n;
    }
}

QString Logger::escapeControls(const QString& value)
{
    // The backslash starts every escape, so it is escaped too: a name holding a backslash and an
    // "n" reads back apart from one holding a line feed.
    return ControlEscape::applied(value, ControlEscape::Backslash::escaped);
}

void Logger::logInfo(const QString& category, const QString& message)
{
    log(LogLevel::info, escapeControls(category), escapeControls(message));
}

void Logger::logError(const QString& category, const QString& message)
{
    log(LogLevel::error, escapeControls(category), escapeControls(message));
}

QString Logger::requestBlock(const QVariantMap& record)
{
    QString text = QStringLiteral("\n=== Request ===");
    const QVariant method = record.value(QStringLiteral("method"));
    const QVariant url = record.value(QStringLiteral("url"));
    // The line appears only when method and url are both strings.
    if (method.metaType().id() == QMetaType::QString && url.metaType().id() == QMetaType::QString)
        text += QLatin1Char('\n') + escapeControls(method.toString()) + QLatin1Char(' ')
            + escapeControls(url.toString());

    const QVariant headers = LogRedactor::redactHeaders(record.value(QStringLiteral("headers")));
    if (headers.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap map = headers.toMap();
        // Headers are listed only when every value is a string and at least one exists, in
        // ascending key order.
        const bool allText = std::all_of(map.begin(), map.end(),
            [](const QVariant& v) { return v.metaType().id() == QMetaType::QString; });
        if (allText && !map.isEmpty()) {
            text += QStringLiteral("\nHeaders:");
            for (auto it = map.begin(); it != map.end(); ++it)
                text += QStringLiteral("\n  ") + escapeControls(it.key()) + QStringLiteral(": ")
                    + escapeControls(it.value().toString());
        }
    }
    // A present body is written even when null, as "Body: null".
    if (record.contains(QStringLiteral("body")))
        text += QStringLiteral("\nBody: ") + bodyText(record.value(QStringLiteral("body")));
    text += QStringLiteral("\n===============");
    return text;
}

QString Logger::responseBlock(const QVariantMap& record)
{
    QString text = QStringLiteral("\n=== Response ===");
    const QVariant status = record.value(QStringLiteral("status"));
    // Only signed integer statuses are shown; a status held as a double or a string is left out.
    switch (status.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        text += QStringLiteral("\nStatus: ") + QString::number(status.toLongLong());
        break;
    default:
        break;
    }
    if (record.contains(QStringLiteral("body")))
        text += QStringLiteral("\nBody: ") + bodyText(record.value(QStringLiteral("body")));
    text += QStringLiteral("\n================");
    return text;
}

void Logger::logRequest(const QString& category, const QVariantMap& record)
{
    log(LogLevel::info, escapeControls(category), requestBlock(record));
}

void Logger::logResponse(const QString& category, const QVariantMap& record)
{
    log(LogLevel::info, escapeControls(category), responseBlock(record));
}
