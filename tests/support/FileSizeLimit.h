#pragma once

#include <csignal>
#include <sys/resource.h>

// Lets no file of this process grow past `bytes` while it lives: a write beyond fails as one on a
// full disk does (EFBIG, "File too large"), and the signal such a write would raise is ignored.
// Every file counts, the test's own log too: keep the limit above what the log will hold.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_limit);
        rlimit lower = m_limit;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_limit);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_limit {};
    void (*m_signal)(int) = SIG_DFL;
};
