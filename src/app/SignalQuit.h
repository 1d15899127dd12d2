#pragma once

#include <QObject>
#include <QString>
#include <csignal>
#include <memory>
#include <vector>

class QSocketNotifier;

// Turns SIGTERM, and SIGINT (Ctrl+C in the terminal), into the quit that closing the window
// leads to: the event loop ends, then the window and the owner go in order, the owner calling off
// the work under way. SIGINT is taken only when the process did not start with it ignored: a job
// started in the background of a shell has it ignored, and keeps it so.
//
// The handler only writes the signal's number into a pipe; the main thread's event loop reads it
// there. A signal that comes once the quit has begun changes nothing; once this is gone, the
// signals are handled as they were before it was made. Made once the Qt application exists, one at a time, on
// the main thread.
class SignalQuit : public QObject {
    Q_OBJECT
public:
    explicit SignalQuit(QObject* parent = nullptr);
    ~SignalQuit() override;
    SignalQuit(const SignalQuit&) = delete;
    SignalQuit& operator=(const SignalQuit&) = delete;

signals:
    // The first signal taken, by name ("SIGTERM", "SIGINT"), just before the quit is asked for.
    void received(const QString& name);

private:
    void take(int number);
    void readSignals();

    int m_readEnd = -1;
    int m_writeEnd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // The signals taken, with how they were handled before.
    std::vector<std::pair<int, struct sigaction>> m_previous;
    bool m_quitting = false;
};
