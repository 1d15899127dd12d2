#include "app/SignalQuit.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
// The pipe's write end, for the handler: a signal handler reaches nothing but the process's own
// state, so this number is the one global the quit needs (-1 while no SignalQuit lives).
std::atomic<int> handlerWriteEnd { -1 };
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

extern "C" void onQuitSignal(int number)
{
    // Nothing here but what is safe in a handler: one write, with errno kept for the code the
    // signal interrupted. A full pipe drops the byte: a signal is waiting to be read anyway.
    const int saved = errno;
    const int fd = handlerWriteEnd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

QString nameOf(int number)
{
    switch (number) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(number);
    }
}
} // namespace

SignalQuit::SignalQuit(QObject* parent)
    : QObject(parent)
{
    Q_ASSERT(handlerWriteEnd.load() < 0);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        // The signals keep their old handling: they end the process at once, as they did.
        qWarning("Cannot make the pipe for quitting on signals: %s", std::strerror(errno));
        return;
    }
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
    handlerWriteEnd.store(m_writeEnd);
    m_notifier = std::make_unique<QSocketNotifier>(m_readEnd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SignalQuit::readSignals);

    take(SIGTERM);
    takeUnlessIgnored(SIGINT);
    takeUnlessIgnored(SIGHUP);
}

SignalQuit::~SignalQuit()
{
    // Ignored first, so that no handler writes into the pipe once it is closed; and ignored, not
    // handled as before, so that a signal in what is left of the app's end cannot kill it.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (const int number : m_taken)
        ::sigaction(number, &ignore, nullptr);
    handlerWriteEnd.store(-1);
    m_notifier.reset();
    if (m_readEnd >= 0)
        ::close(m_readEnd);
    if (m_writeEnd >= 0)
        ::close(m_writeEnd);
}

void SignalQuit::take(int number)
{
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // A system call the signal interrupts on some thread goes on as if nothing had happened.
    action.sa_flags = SA_RESTART;
    if (::sigaction(number, &action, nullptr) == 0)
        m_taken.push_back(number);
}

void SignalQuit::takeUnlessIgnored(int number)
{
    struct sigaction atStart = {};
    if (::sigaction(number, nullptr, &atStart) == 0 && atStart.sa_handler != SIG_IGN)
        take(number);
}

void SignalQuit::readSignals()
{
    unsigned char bytes[64];
    ssize_t count = 0;
    int first = 0;
    while ((count = ::read(m_readEnd, bytes, sizeof bytes)) > 0 || (count < 0 && errno == EINTR)) {
        if (count > 0 && first == 0)
            first = bytes[0];
    }
    if (first == 0 || m_quitting)
        return;
    m_quitting = true;
    // Signals during the quit are not read: it goes on whatever comes.
    m_notifier->setEnabled(false);
    emit received(nameOf(first));
    QCoreApplication::quit();
}
