/*
 * Runs the several-rows grid demo: the constructor draws a tile count once, builds cycling
 * statuses for it and shows a ListingBox, sized by calculateHeight, above two buttons. Both button
 * handlers change m_statuses only through setStatus, which rebuilds the grid's items from the
 * whole list, so the list and the grid stay in step.
 */
#include "preview/viz/clip/MultiRowPreview.h"

#include "library/Pace.h"
#include "preview/PreviewEnvironment.h"
#include "preview/PreviewSamples.h"
#include "viz/clip/ListingBox.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int MIN_TILES = 6;
constexpr int MAX_TILES = 25;
constexpr double MIN_DELAY = 0.3;
constexpr double MAX_DELAY = 1.5;
} // namespace

MultiRowPreview::MultiRowPreview(QWidget* parent)
    : QWidget(parent)
    , m_statuses(PreviewSamples::cycledStatuses(PreviewEnvironment::uniformInt(MIN_TILES, MAX_TILES)))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_grid = new ListingBox(PreviewSamples::multiRowItems(m_statuses));
    m_grid->setFixedHeight(calculateHeight(m_statuses.size()));
    column->addWidget(m_grid, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    buttons->addStretch();
    m_loadAllButton = new QPushButton(QStringLiteral("批量加载"));
    m_finishAllButton = new QPushButton(QStringLiteral("批量完成"));
    buttons->addWidget(m_loadAllButton);
    buttons->addWidget(m_finishAllButton);
    buttons->addStretch();
    column->addLayout(buttons);
    connect(m_loadAllButton, &QPushButton::clicked, this, &MultiRowPreview::loadAll);
    connect(m_finishAllButton, &QPushButton::clicked, this, &MultiRowPreview::finishAll);
}

int MultiRowPreview::calculateHeight(qsizetype count)
{
    // Rows round up at five tiles to a row: 6 tiles give (6 + 4) / 5 = 2 rows and 2 * 48 + 16 =
    // 112; 25 tiles give 5 rows and 256.
    const qsizetype rows = (count + 4) / 5;
    return static_cast<int>(rows * 48 + 16);
}

void MultiRowPreview::loadAll()
{
    for (qsizetype index = 0; index < m_statuses.size(); ++index) {
        // Loading tiles are skipped, so pressing again starts no second timer for a tile that is
        // already waiting.
        if (m_statuses.at(index) == ClipVizStatus::loading)
            continue;
        setStatus(index, ClipVizStatus::loading);
        const double delay = PreviewEnvironment::uniformReal(MIN_DELAY, MAX_DELAY);
        // Tied to this screen: a step that falls due after it is gone does nothing.
        QTimer::singleShot(Pace::ms(delay), this, [this, index] { setStatus(index, ClipVizStatus::done); });
    }
}

void MultiRowPreview::finishAll()
{
    for (qsizetype index = 0; index < m_statuses.size(); ++index) {
        // A timer still pending from loadAll later sets the same tile done again.
        if (m_statuses.at(index) == ClipVizStatus::loading)
            setStatus(index, ClipVizStatus::done);
    }
}

void MultiRowPreview::setStatus(qsizetype index, ClipVizStatus status)
{
    m_statuses[index] = status;
    m_grid->setItems(PreviewSamples::multiRowItems(m_statuses));
}
