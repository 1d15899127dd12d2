#pragma once

#include <QByteArray>
#include <QString>

// Everything the app prints goes out here: its own console lines, the log entries, Qt's messages
// and FFmpeg's. Control characters are written as escapes (ControlEscape, as the logs write
// them), so a value in a line (a file name, a server text) can never start a line of its own or
// move the cursor; the bidirectional controls and the backslash are escaped too, so a line reads
// back unambiguously.
// Each call is one write, whole and unmixed with those of other threads.
class Console {
public:
    Console() = delete;

    enum class Stream { out, err };

    // Writes `line`, escaped, and a line feed.
    static void printLine(const QString& line, Stream stream = Stream::out);
    // Writes `text`, escaped, without ending the line: a piece of a line that later calls finish.
    static void printPiece(const QString& text, Stream stream = Stream::err);
    // Writes a log entry to standard output as it stands: the logger escaped its values and its
    // own line feeds shape its blocks.
    static void printEntry(const QByteArray& entry);
    // Sends Qt's messages (qDebug, qInfo, qWarning, qCritical, qFatal) here, to standard error in
    // Qt's own message format.
    static void takeQtMessages();
};
