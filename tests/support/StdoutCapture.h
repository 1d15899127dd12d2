#pragma once

#include <QByteArray>
#include <QTemporaryFile>

// Sends everything written to standard output into a temporary file until finish() (or the end
// of its life) and yields what arrived. Restore it before checking results: QtTest reports on
// standard output too.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    QByteArray finish();
    // What arrived so far, capturing on (empty once finished).
    QByteArray sofar();

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};
