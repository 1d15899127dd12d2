#pragma once

#include <QObject>
#include <QString>
#include <csignal>
#include <memory>
#include <vector>

class QSocketNotifier;

// Turns SIGTERM, SIGINT (Ctrl+C in the terminal) and SIGHUP (the terminal closed) into the quit
// that closing the window leads to: the event loop ends, then the window and the owner go in
// order, the owner calling off the work under way. SIGINT and SIGHUP are taken only when the
// process did not start with them ignored: a job started in the background of a shell has SIGINT
// ignored, one started with nohup SIGHUP, and each keeps it so.
//
// The handler only writes the signal's number into a pipe; the main thread's event loop reads it
// there. A signal that comes once the quit has begun changes nothing: while this lives it is only
// written into the pipe, and once this is gone the signals it took are ignored, since it goes
// only as the app ends and a signal then would cut the end short and turn its status 0 into a
// death by signal. Made once in the process, once the Qt application exists, on the main thread.
class SignalQuit : public QObject {
    Q_OBJECT
public:
    explicit SignalQuit(QObject* parent = nullptr);
    ~SignalQuit() override;
    SignalQuit(const SignalQuit&) = delete;
    SignalQuit& operator=(const SignalQuit&) = delete;

signals:
    // The first signal taken, by name ("SIGTERM", "SIGINT", "SIGHUP"), just before the quit is
    // asked for.
    void received(const QString& name);

private:
    void take(int number);
    void takeUnlessIgnored(int number);
    void readSignals();

    int m_readEnd = -1;
    int m_writeEnd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // The signals taken.
    std::vector<int> m_taken;
    bool m_quitting = false;
};
