#pragma once

#include "viewmodel/conversation/AgentStatus.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QRandomGenerator;
class QTimer;

// The assistant's presence in one conversation entry: its status, a dot counter that runs while
// it is generating, and the typing effect that reveals the entry's text one character (grapheme
// cluster) at a time in printedContent. Also offers a self-running demonstration (dots for a
// random while, then a built-in text typed out) for the design-time screens.
//
// Shared by every copy of its entry (std::shared_ptr). Its timers belong to it: they stop when it
// is destroyed. Every assignment of a property is announced, also when the value stays the same.
// Used on the main thread.
class AgentManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(AgentStatus status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(qint64 dotCount READ dotCount WRITE setDotCount NOTIFY dotCountChanged)
    Q_PROPERTY(bool isAnimating READ isAnimating WRITE setIsAnimating NOTIFY isAnimatingChanged)
    Q_PROPERTY(bool showMessage READ showMessage WRITE setShowMessage NOTIFY showMessageChanged)
    Q_PROPERTY(
        QString messageContent READ messageContent WRITE setMessageContent NOTIFY messageContentChanged)
    Q_PROPERTY(
        QString printedContent READ printedContent WRITE setPrintedContent NOTIFY printedContentChanged)
    Q_PROPERTY(double currentSpeed READ currentSpeed WRITE setCurrentSpeed NOTIFY currentSpeedChanged)
    Q_PROPERTY(QString printedText READ printedText WRITE setPrintedText NOTIFY printedTextChanged)
    Q_PROPERTY(bool isPrinting READ isPrinting WRITE setIsPrinting NOTIFY isPrintingChanged)
public:
    // Seconds of designed time: every length here runs at the app's pace (see Pace).
    static constexpr double DOT_ANIMATION_INTERVAL = 0.5;
    static constexpr double SHORT_TEXT_PRINT_TIME = 0.1;
    static constexpr double MEDIUM_TEXT_PRINT_TIME = 0.3;
    static constexpr double LONG_TEXT_PRINT_TIME = 1.6;
    static constexpr double GENERATING_TIME_MIN = 2.0;
    static constexpr double GENERATING_TIME_MAX = 5.0;

    // Listening, nothing typed, the dot timer made (it runs once the status is generating).
    explicit AgentManager(QObject* parent = nullptr);
    ~AgentManager() override;

    AgentStatus status() const { return m_status; }
    void setStatus(AgentStatus status);
    qint64 dotCount() const { return m_dotCount; }
    void setDotCount(qint64 count);
    bool isAnimating() const { return m_isAnimating; }
    void setIsAnimating(bool animating);
    bool showMessage() const { return m_showMessage; }
    void setShowMessage(bool show);
    const QString& messageContent() const { return m_messageContent; }
    void setMessageContent(const QString& content);
    // What the assistant text box shows: the part of the current text typed so far.
    const QString& printedContent() const { return m_printedContent; }
    void setPrintedContent(const QString& content);
    double currentSpeed() const { return m_currentSpeed; }
    void setCurrentSpeed(double speed);
    const QString& printedText() const { return m_printedText; }
    void setPrintedText(const QString& text);
    bool isPrinting() const { return m_isPrinting; }
    void setIsPrinting(bool printing);
    // Called 0.1 s after a typing effect ends, if set (and the manager still exists).
    const std::function<void()>& onPrintingComplete() const { return m_onPrintingComplete; }
    void setOnPrintingComplete(std::function<void()> callback);

    // Types `text` out over `duration` seconds, one character per tick, replacing a typing effect
    // that still runs. The effect ends one tick after the last character; an empty text ends at
    // once.
    void startPrinting(const QString& text, double duration = 0.3);
    // Ends the typing effect at once, showing the whole text of the latest startPrinting.
    void stopPrinting();
    // The demonstration with built-in text 0, 1 or 2 (any other index: text 2). Does nothing while
    // one runs.
    void startAnimation(qint64 messageIndex);
    // Stops every timer and clears what the demonstration shows.
    void stopAnimation();
    // Design-time screens draw the demonstration's generating time from `random` (not owned;
    // null: Qt's global generator).
    void setDemoRandom(QRandomGenerator* random) { m_demoRandom = random; }

    // The built-in demonstration text `index` (0 to 2; any other index gives text 2).
    static QString demoText(qint64 index);
    // The user-perceived characters (grapheme clusters) of `text`, in order.
    static QStringList characters(const QString& text);

signals:
    void statusChanged();
    void dotCountChanged();
    void isAnimatingChanged();
    void showMessageChanged();
    void messageContentChanged();
    void printedContentChanged();
    void currentSpeedChanged();
    void printedTextChanged();
    void isPrintingChanged();
    void onPrintingCompleteChanged();

private:
    // The dot timer is made by the constructor and by startAnimation, and ended by
    // stopAnimation and the demonstration's end; while made, it runs only while generating.
    void setupTimer();
    void dropDotTimer();
    void updateDotTimer();
    void dotTick();
    void printTick();
    void scheduleNextPrintTick();
    void endPrinting();

    AgentStatus m_status = AgentStatus::listening;
    qint64 m_dotCount = 0;
    bool m_isAnimating = false;
    bool m_showMessage = false;
    QString m_messageContent;
    QString m_printedContent;
    double m_currentSpeed = 1.0;
    QString m_printedText;
    bool m_isPrinting = false;
    std::function<void()> m_onPrintingComplete;
    QRandomGenerator* m_demoRandom = nullptr;

    QTimer* m_dotTimer;
    bool m_hasDotTimer = false;
    // Single-shot, re-armed for each character at the effect's start plus k intervals, so the
    // effect keeps its duration even when the interval is not a whole number of milliseconds.
    QTimer* m_printingTimer;
    QStringList m_printChars; // the current effect's own copy of its text
    double m_printInterval = 0.0; // seconds per character
    qint64 m_printTicks = 0;
    QElapsedTimer m_printClock;
    QString m_remainingText;
    qint64 m_currentIndex = 0;
};
