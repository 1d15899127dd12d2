/*
 * Paints a fixed-size rounded clip tile: a darker left column holding a status badge, a lighter
 * area to its right, and a dark strip along the bottom with the shortened file name. A change of
 * status cross-fades the old badge into the new one through m_fade. m_previous holds the badge
 * that is fading out, and it becomes the current status when the fade finishes. A timer steps a
 * twelve-spoke spinner only while the tile is visible, is marked on screen through setOnScreen,
 * and is either loading or fading out of loading. updateSpinner re-decides this after each of
 * those changes.
 */
#include "viz/clip/ClipVizItemView.h"

#include "draw/Theme.h"
#include "library/DisplayText.h"
#include "library/Pace.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr qreal RADIUS = 4;
// The left column, inside which every badge is centred horizontally.
constexpr qreal COLUMN_WIDTH = 28;
constexpr qreal STRIP_HEIGHT = 12;
constexpr qreal BADGE_TOP = 2;
// The platform's default ease-in-out lasts 0.35 s (at the app's pace).
constexpr int FADE_MS = 350;
constexpr int SPOKES = 12;
// Integer division gives 83 ms per step, so one full turn of the spinner takes about one second.
constexpr int SPIN_FRAME_MS = 1000 / SPOKES;
// An indeterminate spinner's own frame is 32 points; the tile draws it at half size.
constexpr qreal SPINNER_FRAME = 32;
constexpr qreal SPINNER_SCALE = 0.5;

// Scales the colour's existing alpha: a half-transparent colour at opacity 0.5 ends up at 0.25.
QColor withOpacity(QColor colour, qreal opacity)
{
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

QEasingCurve easeInOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // Control points (0.42, 0) and (0.58, 1) give a slow start and a slow end.
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}
} // namespace

ClipVizItemView::ClipVizItemView(const ClipVizItem& item, QWidget* parent)
    : QWidget(parent)
    , m_type(item.type)
    , m_status(item.status)
    , m_fileName(item.fileName)
    , m_previous(item.status)
{
    setFixedSize(WIDTH, HEIGHT);
    // The rounded corners leave the parent showing through, so the tile does not paint every
    // pixel.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    m_fade.setEasingCurve(easeInOut());
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&m_fade, &QVariantAnimation::finished, this, [this] {
        // When the fade ends, the old badge is dropped and the spinner is checked again, because
        // fading out of loading may be the only thing that kept it running.
        m_previous = m_status;
        updateSpinner();
        update();
    });
    m_spin.setInterval(SPIN_FRAME_MS);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        // The modulo keeps the step within 0 to 11, one value per spoke.
        m_spinStep = (m_spinStep + 1) % SPOKES;
        update();
    });
}

void ClipVizItemView::setItem(const ClipVizItem& item)
{
    const ClipVizType type = item.type;
    const ClipVizStatus status = item.status;
    const QString& fileName = item.fileName;
    // Only a change of status fades; a new type or file name is simply redrawn.
    const bool changed = status != m_status;
    if (!changed && type == m_type && fileName == m_fileName)
        return;
    if (changed) {
        // A fade already running starts again from the badge on screen now.
        m_previous = m_status;
        m_status = status;
        m_fade.stop();
        // The duration is read again on every start, so a change of the app's pace applies to the
        // next fade.
        m_fade.setDuration(Pace::scaledMs(FADE_MS));
        m_fade.start();
    }
    m_type = type;
    m_fileName = fileName;
    updateSpinner();
    update();
}

void ClipVizItemView::setOnScreen(bool onScreen)
{
    m_onScreen = onScreen;
    updateSpinner();
}

void ClipVizItemView::updateSpinner()
{
    // The spinner also keeps turning while a loading badge fades out, so the outgoing spinner does
    // not freeze mid-fade.
    const bool spinning = isVisible() && m_onScreen
        && (m_status == ClipVizStatus::loading || (isFading() && m_previous == ClipVizStatus::loading));
    // A timer that is already running is left alone, so its interval is not restarted on every
    // update.
    if (spinning && !m_spin.isActive())
        m_spin.start();
    else if (!spinning)
        m_spin.stop();
}

void ClipVizItemView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateSpinner();
}

void ClipVizItemView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden tile runs no timer; showEvent checks again whether it should spin.
    m_spin.stop();
}

void ClipVizItemView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, WIDTH, HEIGHT), RADIUS, RADIUS);
    // The fills and the strip below are all clipped to the rounded corners.
    painter.setClipPath(shape);

    painter.fillRect(QRectF(0, 0, COLUMN_WIDTH, HEIGHT), withOpacity(Theme::gray(), 0.2));
    painter.fillRect(QRectF(COLUMN_WIDTH, 0, WIDTH - COLUMN_WIDTH, HEIGHT), withOpacity(Theme::gray(), 0.1));

    if (isFading()) {
        // The two badges share the fade: at t = 0.25 the old badge is drawn at 0.75 and the new
        // one at 0.25.
        const qreal t = m_fade.currentValue().toReal();
        paintBadge(painter, m_previous, 1.0 - t);
        paintBadge(painter, m_status, t);
    } else {
        paintBadge(painter, m_status, 1.0);
    }

    const QRectF strip(0, HEIGHT - STRIP_HEIGHT, WIDTH, STRIP_HEIGHT);
    painter.fillRect(strip, withOpacity(Qt::black, 0.6));
    const QFont font = Theme::font(8, QFont::Thin);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRectF text = strip.adjusted(4, 0, -4, 0);
    // The name is shortened with a trailing ellipsis to fit the strip minus 4 points on each side.
    const QString shown
        = QFontMetricsF(font).elidedText(DisplayText::shown(m_fileName), Qt::ElideRight, text.width());
    painter.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

void ClipVizItemView::paintBadge(QPainter& painter, ClipVizStatus status, qreal opacity) const
{
    // At the very start or end of a fade, one of the two badges is invisible and is skipped.
    if (opacity <= 0)
        return;
    // save and restore keep the opacity and the disc clip from carrying over to the second badge
    // or to the strip.
    painter.save();
    painter.setOpacity(opacity);
    switch (status) {
    case ClipVizStatus::staticV:
    case ClipVizStatus::staticI: {
        // The letter, inset on all sides, on the disc inscribed in that inset frame; the image
        // style sits one point higher.
        const bool videoStyle = status == ClipVizStatus::staticV;
        const qreal inset = videoStyle ? 5 : 6;
        const qreal lift = videoStyle ? 0 : 1;
        const QFont font = Theme::font(14, QFont::Bold);
        const QFontMetricsF metrics(font);
        const QString letter = indicator(m_type);
        // A letter 9 points wide and 17 points high with inset 5 gives a 19 × 27 frame; the disc's
        // diameter is then 19.
        const QSizeF frame(metrics.horizontalAdvance(letter) + 2 * inset, metrics.height() + 2 * inset);
        const QRectF box((COLUMN_WIDTH - frame.width()) / 2, BADGE_TOP - lift, frame.width(), frame.height());
        const qreal diameter = std::min(frame.width(), frame.height());
        const QRectF disc(
            box.center().x() - diameter / 2, box.center().y() - diameter / 2, diameter, diameter);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::tileBadge());
        painter.drawEllipse(disc);
        // The letter is clipped to the disc as well.
        QPainterPath clip;
        clip.addEllipse(disc);
        // Intersecting keeps the tile's rounded clip in force as well.
        painter.setClipPath(clip, Qt::IntersectClip);
        painter.setFont(font);
        painter.setPen(Theme::tileBadgeText());
        painter.drawText(box, Qt::AlignCenter, letter);
        break;
    }
    case ClipVizStatus::loading: {
        // Centre at (14, 15), with a diameter of 16 points.
        const QPointF centre(COLUMN_WIDTH / 2, BADGE_TOP + SPINNER_FRAME / 2 - 3);
        paintSpinner(painter, centre, SPINNER_FRAME * SPINNER_SCALE);
        break;
    }
    case ClipVizStatus::done: {
        // An 18-point symbol is about 17 points across; inset 5 on all sides, lifted 2.
        const qreal symbol = 17;
        const qreal top = BADGE_TOP + 5 - 2;
        // Left edge at (28 − 17) / 2 = 5.5 and top edge at 5, so the symbol is centred in the
        // column.
        const QRectF area((COLUMN_WIDTH - symbol) / 2, top, symbol, symbol);
        const QPixmap mark = Theme::icon(
            QStringLiteral("checkmark_circle_fill"), Theme::green(), QSize(int(symbol), int(symbol)));
        painter.drawPixmap(area.topLeft(), mark);
        break;
    }
    case ClipVizStatus::failed: {
        // A white "!" on a red disc, where and as large as the done mark.
        const qreal symbol = 17;
        const qreal top = BADGE_TOP + 5 - 2;
        const QRectF disc((COLUMN_WIDTH - symbol) / 2, top, symbol, symbol);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::red());
        painter.drawEllipse(disc);
        painter.setFont(Theme::font(13, QFont::Bold));
        painter.setPen(Qt::white);
        painter.drawText(disc, Qt::AlignCenter, QStringLiteral("!"));
        break;
    }
    }
    painter.restore();
}

void ClipVizItemView::paintSpinner(QPainter& painter, QPointF centre, qreal diameter) const
{
    // Twelve spokes, the leading one darkest, the others fading behind it as it turns.
    const qreal outer = diameter / 2;
    // With a diameter of 16, the outer radius is 8, the inner radius is 3.6, and the pen width is
    // max(1, 1.6) = 1.6.
    const qreal inner = outer * 0.45;
    QPen pen(Theme::primary());
    pen.setWidthF(std::max(1.0, diameter / 10));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < SPOKES; ++i) {
        // At step 3, spoke 3 has age 0 and full alpha, while spoke 4 has age 11 and alpha 0.25,
        // the faintest.
        const int age = (m_spinStep - i + SPOKES) % SPOKES;
        QColor colour = Theme::gray();
        colour.setAlphaF(1.0 - 0.75 * age / (SPOKES - 1));
        pen.setColor(colour);
        painter.setPen(pen);
        // Subtracting π/2 puts spoke 0 at the top; with y growing downwards, the following spokes
        // go clockwise.
        const qreal angle = 2 * std::numbers::pi * i / SPOKES - std::numbers::pi / 2;
        const QPointF direction(std::cos(angle), std::sin(angle));
        painter.drawLine(centre + direction * inner, centre + direction * outer);
    }
}
