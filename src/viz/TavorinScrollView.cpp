#include "viz/TavorinScrollView.h"

#include "draw/Theme.h"
#include "library/Pace.h"
#include "viewmodel/ViewModeRegister.h"
#include "viewmodel/edit/EditViewModel.h"
#include "viewmodel/edit/PlayViewModel.h"
#include "viz/ConversationColumn.h"
#include "viz/MessageView.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {
constexpr qreal RADIUS = 8;

QColor grayAt(qreal opacity)
{
    QColor colour = Theme::gray();
    colour.setAlphaF(opacity);
    return colour;
}

// Drawn over the scroll area: the corners outside the rounded outline in the colour behind the
// list, then the border, so content scrolled into a corner is cut off by drawing, not masking.
class FrameOverlay : public QWidget {
public:
    explicit FrameOverlay(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF whole = rect();
        QPainterPath outline;
        outline.addRoundedRect(whole, RADIUS, RADIUS);
        QPainterPath corners;
        corners.addRect(whole);
        painter.fillPath(corners.subtracted(outline), palette().color(QPalette::Window));
        QPainterPath border;
        border.addRoundedRect(whole.adjusted(0.5, 0.5, -0.5, -0.5), RADIUS - 0.5, RADIUS - 0.5);
        painter.setPen(QPen(grayAt(0.2), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(border);
    }
};

QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}
} // namespace

TavorinScrollView::TavorinScrollView(QWidget* parent)
    : TavorinScrollView(
        &ViewModeRegister::shared().editViewModel(), &ViewModeRegister::shared().playViewModel(), parent)
{
}

TavorinScrollView::TavorinScrollView(EditViewModel* session, PlayViewModel* player, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_player(player)
    , m_scroll(new QScrollArea(this))
    , m_column(new ConversationColumn)
    , m_frame(new FrameOverlay(this))
{
    setFixedWidth(WIDTH);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(m_column);
    m_column->setAutoFillBackground(false); // setWidget turns it on
    // Rows keep one width whether or not the scroll bar shows, so showing it never rewraps text.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
    m_column->setRowWidth(WIDTH - 2 * ConversationColumn::INSET - bar);
    m_frame->raise();

    m_scrollAnimation.setStartValue(0.0);
    m_scrollAnimation.setEndValue(1.0);
    m_scrollAnimation.setEasingCurve(easeOut());
    connect(&m_scrollAnimation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { stepScroll(value.toReal()); });
    connect(&m_scrollAnimation, &QVariantAnimation::finished, this,
        [this] { m_column->ensureBuilt(m_scroll->verticalScrollBar()->value(), viewportHeight()); });

    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &TavorinScrollView::scrolled);
    connect(m_column, &ConversationColumn::contentMoved, this, [this](int shift) {
        if (isScrolling())
            return; // the scroll follows its target's new place by itself
        QScrollBar* bar = m_scroll->verticalScrollBar();
        m_settingScroll = true;
        bar->setRange(0, maximumScroll());
        bar->setValue(bar->value() + shift);
        m_settingScroll = false;
    });
    connect(m_column, &ConversationColumn::playRequested, this, [this](const QString& path) {
        if (m_player)
            m_player->playVideo(path);
        emit playRequested(path);
    });

    if (m_session) {
        connect(m_session, &EditViewModel::messagesChanged, this, [this] {
            if (m_session)
                setMessages(m_session->messages());
        });
        setMessages(m_session->messages());
    }
}

TavorinScrollView::~TavorinScrollView() = default;

MessageView* TavorinScrollView::messageView(const QString& id) const
{
    return m_column->view(id);
}

void TavorinScrollView::setMessages(const QList<Message>& messages)
{
    const bool countChanged = messages.size() != m_messages.size();
    m_messages = messages;
    m_column->setMessages(messages);
    m_scroll->verticalScrollBar()->setRange(0, maximumScroll());
    // Off screen nothing is built and nothing scrolls: appearing builds what shows and scrolls.
    if (!isVisible())
        return;
    if (!isScrolling())
        m_column->ensureBuilt(m_scroll->verticalScrollBar()->value(), viewportHeight());
    if (countChanged && m_autoScroll)
        scrollToBottom(m_column->lastId());
}

int TavorinScrollView::viewportHeight() const
{
    return m_scroll->viewport()->height();
}

int TavorinScrollView::maximumScroll() const
{
    return std::max(0, m_column->contentHeight() - viewportHeight());
}

void TavorinScrollView::scrollToBottom(const QString& id)
{
    if (id.isEmpty() || m_column->rowTop(id) < 0)
        return;
    // The rows that will be on screen at the end are built first, so the target is exact.
    m_column->ensureBuiltEndingAt(id, viewportHeight());
    m_scrollFrom = m_scroll->verticalScrollBar()->value();
    m_scrollTarget = id;
    m_scrollAnimation.stop();
    m_scrollAnimation.setDuration(Pace::scaledMs(SCROLL_MS));
    m_scrollAnimation.start();
}

void TavorinScrollView::stepScroll(qreal progress)
{
    const int bottom = m_column->rowBottom(m_scrollTarget);
    if (bottom < 0) {
        m_scrollAnimation.stop();
        return;
    }
    const int maximum = maximumScroll();
    const int target = std::clamp(bottom - viewportHeight(), 0, maximum);
    QScrollBar* bar = m_scroll->verticalScrollBar();
    m_settingScroll = true;
    bar->setRange(0, maximum);
    bar->setValue(static_cast<int>(std::lround(m_scrollFrom + (target - m_scrollFrom) * progress)));
    m_settingScroll = false;
}

void TavorinScrollView::scrolled(int value)
{
    // Rows passed on the way of an animated scroll are not built: the scroll's end was built
    // before it started, and the rest is built when it ends.
    if (m_settingScroll && isScrolling())
        return;
    m_column->ensureBuilt(value, viewportHeight());
}

void TavorinScrollView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_scroll->setGeometry(rect());
    m_frame->setGeometry(rect());
    m_column->resize(m_scroll->viewport()->width(), m_column->height());
    m_scroll->verticalScrollBar()->setRange(0, maximumScroll());
    if (isVisible() && !isScrolling())
        m_column->ensureBuilt(m_scroll->verticalScrollBar()->value(), viewportHeight());
}

void TavorinScrollView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // Rows whose content changed while the list was hidden could not tell it.
    m_column->remeasure();
    m_column->ensureBuilt(m_scroll->verticalScrollBar()->value(), viewportHeight());
    if (!m_autoScroll)
        return;
    // Once, after the current turn of the event loop, to the newest message of this moment.
    const QString last = m_column->lastId();
    QTimer::singleShot(0, this, [this, last] { scrollToBottom(last); });
}

void TavorinScrollView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), RADIUS, RADIUS);
    painter.fillPath(outline, grayAt(0.05));
}
