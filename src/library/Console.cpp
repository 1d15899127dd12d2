/*
 * Routes every print through one write that holds a process-wide mutex across fwrite and fflush,
 * so writes from different threads never interleave. Lines and pieces are escaped with
 * ControlEscape, backslashes included, before UTF-8 encoding. Log entries go out unchanged, and
 * Qt's messages are formatted in Qt's own pattern and printed as escaped lines on standard error.
 */
#include "library/Console.h"

#include "library/ControlEscape.h"

#include <QtGlobal>
#include <cstdio>
#include <mutex>

namespace {
std::mutex& writeLock()
{
    // Made on first use, so it is ready even for a write made during another object's static
    // initialisation.
    static std::mutex lock;
    return lock;
}

void write(Console::Stream stream, const QByteArray& bytes)
{
    FILE* file = stream == Console::Stream::out ? stdout : stderr;
    const std::lock_guard lock(writeLock());
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), file);
    // Flushed while the lock is held, so each call reaches the stream whole before another thread
    // writes.
    std::fflush(file);
}

void qtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Console::printLine(qFormatLogMessage(type, context, message), Console::Stream::err);
}
} // namespace

void Console::printLine(const QString& line, Stream stream)
{
    write(stream,
        (ControlEscape::applied(line, ControlEscape::Backslash::escaped) + QLatin1Char('\n')).toUtf8());
}

void Console::printPiece(const QString& text, Stream stream)
{
    write(stream, ControlEscape::applied(text, ControlEscape::Backslash::escaped).toUtf8());
}

void Console::printEntry(const QByteArray& entry)
{
    write(Stream::out, entry);
}

void Console::takeQtMessages()
{
    // Replaces whatever handler was installed before; the previous one is neither kept nor called.
    qInstallMessageHandler(qtMessage);
}
