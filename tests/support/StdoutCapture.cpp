#include "support/StdoutCapture.h"

#include <QFile>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

StdoutCapture::StdoutCapture()
{
    if (!m_file.open())
        throw std::runtime_error("StdoutCapture: cannot open a temporary file");
    std::fflush(stdout);
    m_saved = ::dup(STDOUT_FILENO);
    ::dup2(m_file.handle(), STDOUT_FILENO);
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
    std::fflush(stdout);
    ::dup2(m_saved, STDOUT_FILENO);
    ::close(m_saved);
    m_saved = -1;
    m_file.seek(0);
    return m_file.readAll();
}
