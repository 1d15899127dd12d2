#pragma once

#include <QString>
#include <functional>

class QObject;
class QTimer;

// Small stateless helpers of the sign-in and account screens.
class Util {
public:
    Util() = delete;

    // Host name, "-", number of logical processors: identifies this machine to the server.
    static QString getDeviceId();

    // Whether the whole text is a mainland mobile number: "1", a digit from 3 to 9, nine more
    // digits. Only the ASCII digits count (the server reads numbers in them); nothing is trimmed.
    static bool validateMobile(const QString& mobile);

    // Counts down once a second on the calling thread's event loop: onTick(seconds) at once,
    // then onTick with one less each second down to 0 and, a second after that, onComplete.
    // The timer belongs to owner (callbacks never outlive it) and deletes itself when the
    // countdown completes; stop it (keep it in a QPointer) to end the countdown early.
    static QTimer* startCountdown(
        int seconds, std::function<void(int)> onTick, std::function<void()> onComplete, QObject* owner);

    // "yyyy-MM-ddTHH:mm:ssZ" (UTC) to "yyyy-MM-dd"; any other text gives "".
    static QString formatDate(const QString& text);
    // "yyyy-MM-ddTHH:mm:ss.SSS" with a zone ("Z", "+hhmm" or "+hh:mm") to "MM-dd" in the local
    // time zone; any other text comes back unchanged.
    static QString formatShortDate(const QString& text);
};
