/*
 * Runs the one-row grid demo: the sample statuses feed a fixed-height ListingBox, and two buttons
 * set the third status to loading or done. Each change writes m_statuses and then rebuilds the
 * grid's items from the whole list.
 */
#include "preview/viz/clip/SingleRowPreview.h"

#include "preview/PreviewSamples.h"
#include "viz/clip/ListingBox.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int GRID_HEIGHT = 56;
} // namespace

SingleRowPreview::SingleRowPreview(QWidget* parent)
    : QWidget(parent)
    , m_statuses(PreviewSamples::singleRowStatuses())
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_grid = new ListingBox(PreviewSamples::singleRowItems(m_statuses));
    m_grid->setFixedHeight(GRID_HEIGHT);
    column->addWidget(m_grid, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_loadButton = new QPushButton(QStringLiteral("加载"));
    m_doneButton = new QPushButton(QStringLiteral("完成"));
    buttons->addWidget(m_loadButton);
    buttons->addWidget(m_doneButton);
    buttons->addStretch();
    column->addLayout(buttons);
    connect(m_loadButton, &QPushButton::clicked, this, [this] { setItem3Status(ClipVizStatus::loading); });
    connect(m_doneButton, &QPushButton::clicked, this, [this] { setItem3Status(ClipVizStatus::done); });
}

void SingleRowPreview::setItem3Status(ClipVizStatus status)
{
    // Index 2 is the third tile, so the sample list must hold at least three statuses, and each
    // call replaces all of the grid's items.
    m_statuses[2] = status;
    m_grid->setItems(PreviewSamples::singleRowItems(m_statuses));
}
