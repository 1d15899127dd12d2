/*
 * Points a C stream's file descriptor at a temporary file, and finish() or the destructor puts the
 * original descriptor back.
 */
#include "support/StdoutCapture.h"

#include <QFile>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

StdoutCapture::StdoutCapture(FILE* stream)
    : m_stream(stream)
{
    if (!m_file.open())
        throw std::runtime_error("StdoutCapture: cannot open a temporary file");
    // Flushing first keeps text buffered before the capture from ending up in the file.
    std::fflush(m_stream);
    m_saved = ::dup(::fileno(m_stream));
    ::dup2(m_file.handle(), ::fileno(m_stream));
}

StdoutCapture::~StdoutCapture()
{
    finish();
}

QByteArray StdoutCapture::sofar()
{
    if (m_saved < 0)
        return {};
    std::fflush(stdout);
    QFile written(m_file.fileName());
    if (!written.open(QIODevice::ReadOnly))
        return {};
    return written.readAll();
}

QByteArray StdoutCapture::finish()
{
    if (m_saved < 0)
        return {};
    std::fflush(m_stream);
    ::dup2(m_saved, ::fileno(m_stream));
    ::close(m_saved);
    // -1 marks the capture as over, so a second finish(), sofar() or the destructor returns empty.
    m_saved = -1;
    m_file.seek(0);
    return m_file.readAll();
}
