#include "viz/TavorinScrollView.h"

#include "draw/PlainFill.h"
#include "draw/Theme.h"
#include "library/Pace.h"
#include "viewmodel/edit/EditViewModel.h"
#include "viewmodel/edit/PlayViewModel.h"
#include "viz/ConversationColumn.h"
#include "viz/MessageView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {
constexpr qreal RADIUS = 8;
// The visible area inside the list: clear of the rounded border's corners (the content is never
// drawn over the border, so nothing has to be drawn over the content), with the scroll bar in the
// right inset, beside the rows.
constexpr int AREA_LEFT = 5;
constexpr int AREA_TOP = 2;
constexpr int AREA_RIGHT = 7;
constexpr int AREA_BOTTOM = 2;
constexpr int BAR_WIDTH = 6;
// The bar keeps clear of the rounded corners.
constexpr int BAR_END = 8;

QColor grayAt(qreal opacity)
{
    QColor colour = Theme::gray();
    colour.setAlphaF(opacity);
    return colour;
}

// `over` at `opacity` on top of `under`, as one opaque colour.
QColor blended(const QColor& under, const QColor& over, qreal opacity)
{
    const auto mix = [opacity](float a, float b) { return a + (b - a) * static_cast<float>(opacity); };
    return QColor::fromRgbF(
        mix(under.redF(), over.redF()), mix(under.greenF(), over.greenF()), mix(under.blueF(), over.blueF()));
}

QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}
} // namespace

TavorinScrollView::TavorinScrollView(
    EditViewModel* session, PlayViewModel* player, StillCache& stills, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_player(player)
    , m_scroll(new QScrollArea(this))
    , m_column(new ConversationColumn(stills))
    , m_bar(new QScrollBar(Qt::Vertical, this))
{
    setFixedWidth(WIDTH);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(m_column);
    // Rows keep one width whatever the scroll bar does, so showing it never rewraps text.
    m_column->setRowGeometry(ConversationColumn::INSET - AREA_LEFT, ROW_WIDTH);
    updateTint();

    m_bar->hide();
    QScrollBar* inner = m_scroll->verticalScrollBar();
    connect(inner, &QScrollBar::rangeChanged, this, &TavorinScrollView::syncBar);
    connect(inner, &QScrollBar::valueChanged, m_bar, &QScrollBar::setValue);
    connect(m_bar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);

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
    connect(m_column, &ConversationColumn::rowsChanged, this, [this](bool countChanged) {
        if (countChanged)
            this->countChanged();
        else
            m_scroll->verticalScrollBar()->setRange(0, maximumScroll());
    });
    connect(m_column, &ConversationColumn::playRequested, this, [this](const QString& path) {
        if (m_player)
            m_player->playVideo(path);
        emit playRequested(path);
    });

    // Each change of the conversation touches the one row it concerns.
    m_column->setModel(m_session ? &m_session->conversation() : &m_ownConversation);
}

TavorinScrollView::~TavorinScrollView()
{
    // The rows go before the conversation they show.
    m_column->setModel(nullptr);
}

MessageView* TavorinScrollView::messageView(const QString& id) const
{
    return m_column->view(id);
}

QList<Message> TavorinScrollView::messages() const
{
    const ConversationModel* shown = m_column->model();
    return shown ? shown->messages() : QList<Message>();
}

ConversationModel& TavorinScrollView::ownConversation()
{
    m_column->setModel(&m_ownConversation);
    return m_ownConversation;
}

void TavorinScrollView::setMessages(const QList<Message>& messages)
{
    ownConversation().setMessages(messages);
}

void TavorinScrollView::appendMessage(const Message& message)
{
    ownConversation().append(message);
}

void TavorinScrollView::updateMessage(const Message& message)
{
    ownConversation().update(message);
}

void TavorinScrollView::clearMessages()
{
    ownConversation().clear();
}

void TavorinScrollView::countChanged()
{
    m_scroll->verticalScrollBar()->setRange(0, maximumScroll());
    // Off screen nothing is built and nothing scrolls: appearing builds what shows and scrolls.
    if (!isVisible())
        return;
    if (!isScrolling())
        m_column->ensureBuilt(m_scroll->verticalScrollBar()->value(), viewportHeight());
    if (m_autoScroll)
        scrollToBottom(m_column->lastId());
}

void TavorinScrollView::syncBar()
{
    const QScrollBar* inner = m_scroll->verticalScrollBar();
    m_bar->setRange(inner->minimum(), inner->maximum());
    m_bar->setPageStep(viewportHeight());
    m_bar->setSingleStep(inner->singleStep());
    m_bar->setValue(inner->value());
    m_bar->setVisible(inner->maximum() > inner->minimum());
}

void TavorinScrollView::updateTint()
{
    // The column and its rows paint the list's tint as one opaque colour: the tint over what is
    // behind the list.
    QPalette palette = m_column->palette();
    palette.setColor(QPalette::Window, blended(this->palette().color(QPalette::Window), Theme::gray(), 0.05));
    m_column->setPalette(palette);
    const QColor handle = grayAt(0.5);
    m_bar->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: %1px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: %2; border-radius: %3px;"
                       " min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"
                       " { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
                       " { background: transparent; }")
            .arg(BAR_WIDTH)
            .arg(handle.name(QColor::HexArgb))
            .arg(BAR_WIDTH / 2));
}

void TavorinScrollView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        updateTint();
    }
}

int TavorinScrollView::viewportHeight() const
{
    // The area has neither frame nor scroll bars: its viewport is all of it (also before a hidden
    // list has been laid out).
    return std::max(0, height() - AREA_TOP - AREA_BOTTOM);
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
    m_scroll->setGeometry(rect().adjusted(AREA_LEFT, AREA_TOP, -AREA_RIGHT, -AREA_BOTTOM));
    m_bar->setGeometry(width() - 1 - BAR_WIDTH, BAR_END, BAR_WIDTH, std::max(0, height() - 2 * BAR_END));
    m_column->resize(width() - AREA_LEFT - AREA_RIGHT, m_column->height());
    m_scroll->verticalScrollBar()->setRange(0, maximumScroll());
    syncBar();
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

void TavorinScrollView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // A scroll repaints strips inside the border (under the scroll bar): those are a plain fill.
    // Only what reaches the border and its rounded corners draws the outline.
    const QRegion inside = QRegion(QRect(1, int(RADIUS), width() - 2, height() - 2 * int(RADIUS)))
        + QRegion(QRect(int(RADIUS), 1, width() - 2 * int(RADIUS), height() - 2));
    PlainFill::fill(painter, event->region() & inside, grayAt(0.05));
    const QRegion edge = event->region() - inside;
    if (edge.isEmpty())
        return;
    painter.setClipRegion(edge);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF whole = rect();
    QPainterPath outline;
    outline.addRoundedRect(whole, RADIUS, RADIUS);
    painter.fillPath(outline, grayAt(0.05));
    QPainterPath border;
    border.addRoundedRect(whole.adjusted(0.5, 0.5, -0.5, -0.5), RADIUS - 0.5, RADIUS - 0.5);
    painter.setPen(QPen(grayAt(0.2), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);
}
