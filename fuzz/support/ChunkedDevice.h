#pragma once

#include <QByteArray>
#include <QIODevice>

// A sequential device over bytes that hands them out in pieces of changing size, as a pipe or a
// socket does: a reader on it cannot seek and sees the data arrive in parts. The pieces' sizes
// follow `pattern`, so a run is repeatable.
class ChunkedDevice : public QIODevice {
public:
    ChunkedDevice(QByteArray bytes, quint32 pattern);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    QByteArray m_bytes;
    qint64 m_at = 0;
    quint32 m_pattern;
};
