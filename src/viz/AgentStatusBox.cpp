/*
 * Paints the generating label followed by a row of dots, and cross-fades between the old and the
 * new number of dots when the counter changes. `setState` records the new status and counter,
 * remembers the previous dot count and restarts `m_fade` only while generating. Each step of the
 * animation repaints, and `paintEvent` draws the old dots at opacity 1 − t and the new ones at t.
 * Outside generating nothing is drawn.
 */
#include "viz/AgentStatusBox.h"

#include "draw/Theme.h"
#include "library/Pace.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace {
const QString LABEL = QStringLiteral("正在生成");
// Base fade duration, scaled through `Pace::scaledMs` each time a fade starts.
constexpr int FADE_MS = 350;
} // namespace

AgentStatusBox::AgentStatusBox(AgentStatus status, qint64 dotCount, QWidget* parent)
    : QWidget(parent)
    , m_status(status)
    , m_dotCount(dotCount)
    , m_previousDots(dotsFor(dotCount))
{
    setFixedSize(550, 20);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The control points (0.42, 0) and (0.58, 1) give the usual ease-in-out shape from 0 to 1.
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_fade.setEasingCurve(curve);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

int AgentStatusBox::dotsFor(qint64 dotCount)
{
    // Only 0 to 2 are meaningful; anything else is held at the nearer end instead of giving no
    // dots or a negative number of them.
    return static_cast<int>(std::clamp<qint64>(dotCount, 0, 2)) + 1;
}

QString AgentStatusBox::text() const
{
    if (m_status != AgentStatus::generating)
        return {};
    return LABEL + QString(dotsFor(m_dotCount), QLatin1Char('.'));
}

void AgentStatusBox::setState(AgentStatus status, qint64 dotCount)
{
    // Read before the counter is overwritten, so the fade starts from the dots last drawn.
    const int before = dotsFor(m_dotCount);
    // Compares raw counters, so 3 to 4 starts a fade even though both show three dots.
    const bool dotsChanged = dotCount != m_dotCount;
    m_status = status;
    m_dotCount = dotCount;
    if (dotsChanged && status == AgentStatus::generating) {
        m_previousDots = before;
        // Stopping first restarts the fade from 0 when a change arrives mid-fade.
        m_fade.stop();
        m_fade.setDuration(Pace::scaledMs(FADE_MS));
        m_fade.start();
    }
    update();
}

void AgentStatusBox::paintEvent(QPaintEvent*)
{
    if (m_status != AgentStatus::generating)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = Theme::font(14);
    painter.setFont(font);
    painter.setPen(Theme::primary());
    const QFontMetricsF metrics(font);
    // Centres the text vertically: (height + ascent − descent) / 2 places its baseline.
    const qreal baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
    painter.drawText(QPointF(0, baseline), LABEL);
    const qreal dotsLeft = metrics.horizontalAdvance(LABEL);
    const int dots = dotsFor(m_dotCount);
    // When no fade runs, only the current dots are drawn at full opacity.
    if (m_fade.state() == QAbstractAnimation::Running) {
        const qreal t = m_fade.currentValue().toReal();
        painter.setOpacity(1.0 - t);
        painter.drawText(QPointF(dotsLeft, baseline), QString(m_previousDots, QLatin1Char('.')));
        painter.setOpacity(t);
    }
    painter.drawText(QPointF(dotsLeft, baseline), QString(dots, QLatin1Char('.')));
}
