#pragma once

#include <QObject>

// The process-wide notification centre: sign-in and sign-out are announced here, on the main
// thread, with no sender object, and whoever cares connects to the signals.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    static NotificationCenter& shared();

    void postUserDidLogin() { emit userDidLogin(); }
    void postUserDidLogout() { emit userDidLogout(); }

signals:
    void userDidLogin();
    void userDidLogout();

private:
    NotificationCenter() = default;
};
