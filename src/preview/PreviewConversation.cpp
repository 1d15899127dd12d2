#include "preview/PreviewConversation.h"

#include "library/Pace.h"

#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace {
constexpr int SPACING = 20;
constexpr int DEFAULT_INSET = 16;
} // namespace

PreviewConversation::PreviewConversation(QWidget* parent)
    : QScrollArea(parent)
    , m_content(new QWidget)
    , m_column(new QVBoxLayout(m_content))
    , m_animation(new QVariantAnimation(this))
{
    setFixedSize(WIDTH, HEIGHT);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    m_column->setSpacing(SPACING);
    m_column->setContentsMargins(DEFAULT_INSET, DEFAULT_INSET, DEFAULT_INSET, DEFAULT_INSET);
    m_column->addStretch();
    setWidget(m_content);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::OutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { stepScroll(value.toReal()); });
    // Stills arrive during and after the scroll and change the heights of their rows. During it,
    // each step aims at where the piece is then; after it, the piece scrolled to stays at the
    // bottom unless the list has been scrolled since.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        QScrollBar* bar = verticalScrollBar();
        if (m_anchorId.isEmpty() || isScrolling() || bar->value() != m_anchorValue)
            return;
        m_anchorValue = targetFor(m_anchorId);
        bar->setValue(m_anchorValue);
    });
    connect(m_animation, &QVariantAnimation::finished, this,
        [this] { m_anchorValue = verticalScrollBar()->value(); });
}

int PreviewConversation::targetFor(const QString& id) const
{
    const qsizetype index = m_ids.lastIndexOf(id);
    if (index < 0)
        return verticalScrollBar()->value();
    const int bottom = m_pieces.at(index)->geometry().bottom() + 1;
    const QScrollBar* bar = verticalScrollBar();
    return std::clamp(bottom - viewport()->height(), bar->minimum(), bar->maximum());
}

void PreviewConversation::append(const QString& id, QWidget* piece)
{
    // Before the closing stretch, so pieces stack from the top.
    m_column->insertWidget(m_column->count() - 1, piece);
    m_ids.append(id);
    m_pieces.append(piece);
}

void PreviewConversation::clear()
{
    for (QWidget* piece : std::as_const(m_pieces))
        delete piece;
    m_pieces.clear();
    m_ids.clear();
    m_anchorId.clear();
    m_animation->stop();
}

void PreviewConversation::scrollToBottomOf(const QString& id, double seconds)
{
    const qsizetype index = m_ids.lastIndexOf(id);
    if (index < 0)
        return;
    // Lay the list out now, as the scroll area would on its next pass: pieces
    // added since the last pass have no geometry yet.
    const int width = viewport()->width();
    const int wanted
        = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
    m_content->resize(width, std::max(wanted, viewport()->height()));
    m_column->activate();
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(0, m_content->height() - viewport()->height()));
    m_anchorId = id;
    m_scrollFrom = bar->value();
    m_animation->stop();
    m_animation->setDuration(Pace::ms(seconds));
    m_animation->start();
}

void PreviewConversation::stepScroll(qreal progress)
{
    if (!m_ids.contains(m_anchorId)) {
        m_animation->stop();
        return;
    }
    const int target = targetFor(m_anchorId);
    verticalScrollBar()->setValue(
        static_cast<int>(std::lround(m_scrollFrom + (target - m_scrollFrom) * progress)));
}

bool PreviewConversation::isScrolling() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}
