/*
 * Drives an assistant entry's visible state with two precise timers: a repeating one steps a dot
 * count while the status is generating, and a single-shot one, re-armed for each grapheme, types
 * text into printedContent against an elapsed clock. startPrinting splits the text, works out a
 * per-character interval and arms the first tick; printTick appends one grapheme per firing and
 * calls endPrinting after the last, which returns to listening and runs the completion callback
 * 0.1 s later through Pace. startAnimation chains dots and typing with Pace delays for the
 * demonstration, and stopAnimation and stopPrinting cut these short.
 */
#include "viewmodel/conversation/AgentManager.h"

#include "library/Pace.h"

#include <QRandomGenerator>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {
// Rounds to the nearest millisecond, halves away from zero: 0.0125 s gives 13 ms.
int milliseconds(double seconds)
{
    return static_cast<int>(std::lround(seconds * 1000.0));
}

// Built once on first call and never changed, so returned references stay valid.
const QStringList& demoTexts()
{
    static const QStringList texts {
        QStringLiteral("正在处理视频文件"),
        QStringLiteral("正在分析视频内容，提取关键帧，准备生成缩略图。\n"
                       "这是一个中等长度的处理说明，包含了更多的细节信息。\n"
                       "系统正在处理这些信息，请稍候。"),
        QStringLiteral("正在处理视频文件，分析内容结构，提取关键帧，准备生成缩略图。"
                       "这是一个较长的处理说明，包含了更多的细节信息，用于展示打印效果。\n"
                       "\n"
                       "系统正在执行以下任务：\n"
                       "1. 视频内容分析：检测场景变化，识别关键帧\n"
                       "2. 音频处理：提取音频特征，分析音轨\n"
                       "3. 元数据提取：获取视频时长、分辨率等信息\n"
                       "4. 缩略图生成：基于关键帧创建预览图\n"
                       "\n"
                       "处理进度：\n"
                       "- 已完成视频解码\n"
                       "- 正在进行场景分析\n"
                       "- 等待音频处理\n"
                       "- 准备生成输出\n"
                       "\n"
                       "注意事项：\n"
                       "- 处理时间取决于视频长度和复杂度\n"
                       "- 系统会自动优化处理流程\n"
                       "- 可以随时查看处理状态\n"
                       "- 完成后会自动保存结果\n"
                       "\n"
                       "技术细节：\n"
                       "- 使用先进的视频分析算法\n"
                       "- 支持多种视频格式\n"
                       "- 自动适应不同分辨率\n"
                       "- 优化内存使用\n"
                       "\n"
                       "预计完成时间：根据当前进度，大约需要1-2分钟完成所有处理任务。"),
    };
    return texts;
}
} // namespace

AgentManager::AgentManager(QObject* parent)
    : QObject(parent)
    , m_dotTimer(new QTimer(this))
    , m_printingTimer(new QTimer(this))
{
    m_dotTimer->setTimerType(Qt::PreciseTimer);
    connect(m_dotTimer, &QTimer::timeout, this, &AgentManager::dotTick);
    m_printingTimer->setTimerType(Qt::PreciseTimer);
    m_printingTimer->setSingleShot(true);
    connect(m_printingTimer, &QTimer::timeout, this, &AgentManager::printTick);
    setupTimer();
}

AgentManager::~AgentManager() = default;

// The dot timer is updated before the signal, so listeners already see it started or stopped.
void AgentManager::setStatus(AgentStatus status)
{
    m_status = status;
    updateDotTimer();
    emit statusChanged();
}

void AgentManager::setDotCount(qint64 count)
{
    m_dotCount = count;
    emit dotCountChanged();
}

void AgentManager::setIsAnimating(bool animating)
{
    m_isAnimating = animating;
    emit isAnimatingChanged();
}

void AgentManager::setShowMessage(bool show)
{
    m_showMessage = show;
    emit showMessageChanged();
}

void AgentManager::setMessageContent(const QString& content)
{
    m_messageContent = content;
    emit messageContentChanged();
}

void AgentManager::setPrintedContent(const QString& content)
{
    m_printedContent = content;
    emit printedContentChanged();
}

void AgentManager::setCurrentSpeed(double speed)
{
    m_currentSpeed = speed;
    emit currentSpeedChanged();
}

void AgentManager::setPrintedText(const QString& text)
{
    m_printedText = text;
    emit printedTextChanged();
}

void AgentManager::setIsPrinting(bool printing)
{
    m_isPrinting = printing;
    emit isPrintingChanged();
}

void AgentManager::setOnPrintingComplete(std::function<void()> callback)
{
    m_onPrintingComplete = std::move(callback);
    emit onPrintingCompleteChanged();
}

QString AgentManager::demoText(qint64 index)
{
    const QStringList& texts = demoTexts();
    // Any index outside 0 to size-1, negative included, falls back to the last text: -1 and 7 both
    // give text 2.
    return texts.at(index >= 0 && index < texts.size() ? index : texts.size() - 1);
}

QStringList AgentManager::characters(const QString& text)
{
    QStringList result;
    // Grapheme boundaries keep a base letter with its combining marks, or a surrogate pair, as one
    // entry, so typing never shows half a character.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        result.append(text.mid(start, end - start));
        start = end;
    }
    return result;
}

void AgentManager::setupTimer()
{
    // Stopping first makes a new generating phase begin with a full interval.
    m_hasDotTimer = true;
    m_dotTimer->stop();
    updateDotTimer();
}

void AgentManager::dropDotTimer()
{
    // With the flag cleared, later status changes cannot restart the timer until setupTimer runs.
    m_hasDotTimer = false;
    m_dotTimer->stop();
}

void AgentManager::updateDotTimer()
{
    // Ticks outside generating change nothing: the timer only wakes the app while dots count.
    const bool run = m_hasDotTimer && m_status == AgentStatus::generating;
    // Starting only when inactive keeps repeated status assignments, which every setter makes even
    // for equal values, from pushing the next tick back.
    if (run && !m_dotTimer->isActive())
        m_dotTimer->start(Pace::ms(DOT_ANIMATION_INTERVAL));
    else if (!run)
        m_dotTimer->stop();
}

void AgentManager::dotTick()
{
    // Cycles 0, 1, 2, 0, ...
    if (m_status == AgentStatus::generating)
        setDotCount((m_dotCount + 1) % 3);
}

void AgentManager::startPrinting(const QString& text, double duration)
{
    // Stopping first drops a pending tick of an earlier effect, which would otherwise append its
    // character to the new text.
    m_printingTimer->stop();
    m_remainingText = text;
    m_currentIndex = 0;
    setStatus(AgentStatus::printing);
    setIsPrinting(true);
    setPrintedContent(QString());
    m_printChars = characters(text);
    if (m_printChars.isEmpty()) {
        // No character to wait for: the effect is over as soon as it starts.
        endPrinting();
        return;
    }
    // Example: if Pace::seconds gives 0.3 for 24 characters, each character gets 0.0125 s.
    m_printInterval = Pace::seconds(duration) / static_cast<double>(m_printChars.size());
    m_printTicks = 0;
    m_printClock.start();
    scheduleNextPrintTick();
}

void AgentManager::scheduleNextPrintTick()
{
    // Due times count from the clock's start, so rounding and timer lateness do not add up: at
    // 0.0125 s, tick 1 is due at 12.5 ms and tick 2 at 25 ms, armed for 13 ms and then about 12
    // ms.
    const double due = static_cast<double>(m_printTicks + 1) * m_printInterval;
    const double elapsed = static_cast<double>(m_printClock.nsecsElapsed()) / 1e9;
    // A tick already late gives a negative delay, clamped to 0 so it fires at once.
    m_printingTimer->start(std::max(0, milliseconds(due - elapsed)));
}

void AgentManager::printTick()
{
    // The final firing counts too: N characters take N+1 ticks, the last of which ends the effect.
    ++m_printTicks;
    if (m_currentIndex < m_printChars.size()) {
        setPrintedContent(m_printedContent + m_printChars.at(m_currentIndex));
        ++m_currentIndex;
        scheduleNextPrintTick();
        return;
    }
    endPrinting();
}

void AgentManager::endPrinting()
{
    m_printingTimer->stop();
    setStatus(AgentStatus::listening);
    setIsPrinting(false);
    // The callback is read when the delay fires, so one set or cleared during the 0.1 s is the one
    // that runs.
    Pace::after(0.1, this, [this] {
        if (m_onPrintingComplete)
            m_onPrintingComplete();
    });
}

void AgentManager::stopPrinting()
{
    m_printingTimer->stop();
    // m_remainingText holds the whole text of the latest startPrinting, since nothing shortens it.
    setPrintedContent(m_remainingText);
    setStatus(AgentStatus::listening);
    setIsPrinting(false);
}

void AgentManager::startAnimation(qint64 messageIndex)
{
    if (m_isAnimating)
        return;
    // Clears whatever an earlier finished run left shown.
    stopAnimation();
    setIsAnimating(true);
    setShowMessage(false);
    setPrintedContent(QString());
    const QString text = demoText(messageIndex);
    setMessageContent(text);
    setDotCount(0);
    setStatus(AgentStatus::generating);
    setupTimer();
    // Index 0 types over 0.1 s, 1 over 0.3 s and any other over 1.6 s, matching the demoText
    // fallback.
    const double typingTime = messageIndex == 0 ? SHORT_TEXT_PRINT_TIME
        : messageIndex == 1                     ? MEDIUM_TEXT_PRINT_TIME
                                                : LONG_TEXT_PRINT_TIME;
    // Uniform over 2 to 5 s: a draw of 0.5 gives 2 + 0.5·3 = 3.5 s of dots.
    const double dots = GENERATING_TIME_MIN
        + (m_demoRandom ? m_demoRandom : QRandomGenerator::global())->generateDouble()
            * (GENERATING_TIME_MAX - GENERATING_TIME_MIN);
    // Delayed steps are tied to the manager: they never run once it is gone, and a stopAnimation
    // made meanwhile does not hold them back.
    Pace::after(dots, this, [this, text, typingTime] {
        // Dropping the timer keeps it stopped through the status changes that follow.
        dropDotTimer();
        setShowMessage(true);
        setStatus(AgentStatus::printing);
        startPrinting(text, typingTime);
        Pace::after(typingTime, this, [this] {
            setStatus(AgentStatus::listening);
            setIsAnimating(false);
        });
    });
}

void AgentManager::stopAnimation()
{
    dropDotTimer();
    m_printingTimer->stop();
    setStatus(AgentStatus::listening);
    setDotCount(0);
    setShowMessage(false);
    setIsAnimating(false);
    setPrintedContent(QString());
    setMessageContent(QString());
}
