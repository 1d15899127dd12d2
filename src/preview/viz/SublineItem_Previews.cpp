/*
 * Adds one centred log row per sample subline item, in sample order, inside a 16-point padded
 * column. Each row draws its stills from the owner's cache.
 */
#include "preview/viz/SublineItem_Previews.h"

#include "preview/PreviewSamples.h"
#include "viewmodel/AppOwner.h"
#include "viz/SublineItemView.h"

#include <QVBoxLayout>

namespace {
constexpr int DEFAULT_INSET = 16;
} // namespace

SublineItem_Previews::SublineItem_Previews(AppOwner& owner, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(DEFAULT_INSET, DEFAULT_INSET, DEFAULT_INSET, DEFAULT_INSET);
    for (const SublineItem& item : PreviewSamples::sublineItems()) {
        auto* row = new SublineItemView(item, owner.stills());
        column->addWidget(row, 0, Qt::AlignHCenter);
        m_rows.append(row);
    }
}
