#pragma once

#include <QByteArray>
#include <QTemporaryFile>
#include <cstdio>

// Sends everything written to standard output (or standard error) into a temporary file until
// finish() (or the end of its life) and yields what arrived. Restore it before checking results:
// QtTest reports on standard output too.
class StdoutCapture {
public:
    explicit StdoutCapture(FILE* stream = stdout);
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    QByteArray finish();
    // What arrived so far, capturing on (empty once finished).
    QByteArray sofar();

private:
    QTemporaryFile m_file;
    FILE* m_stream;
    int m_saved = -1;
};
