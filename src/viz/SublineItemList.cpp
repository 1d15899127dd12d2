/*
 * Stacks one SublineItemView per item in a vertical layout with no margins or spacing. Rows are
 * kept across updates by matching ids. A row's size change reaches this list, which calls
 * updateGeometry and then emits its own sizeChanged. heightFor adds up the rows' static heights
 * without building any row.
 */
#include "viz/SublineItemList.h"

#include "viz/SublineItemView.h"

#include <QHash>
#include <QVBoxLayout>

SublineItemList::SublineItemList(const QList<SublineItem>& items, StillCache& stills, QWidget* parent)
    : QWidget(parent)
    , m_stills(stills)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setItems(items);
}

int SublineItemList::heightFor(StillCache& stills, const QList<SublineItem>& items)
{
    int height = 0;
    for (const SublineItem& item : items)
        height += SublineItemView::heightFor(stills, item);
    return height;
}

void SublineItemList::setItems(const QList<SublineItem>& items)
{
    m_items = items;
    QHash<QString, SublineItemView*> kept;
    for (SublineItemView* row : std::as_const(m_rows)) {
        m_layout->removeWidget(row);
        // A repeated id keeps only its first row; the others are made anew.
        if (kept.contains(row->item().id))
            delete row;
        else
            kept.insert(row->item().id, row);
    }
    m_rows.clear();
    for (const SublineItem& item : m_items) {
        // Each item takes the kept row with its id, if one exists. take removes it, so a second
        // item with the same id gets a new row.
        SublineItemView* row = kept.take(item.id);
        if (row) {
            row->setItem(item);
        } else {
            row = new SublineItemView(item, m_stills, this);
            connect(row, &SublineItemView::sizeChanged, this, [this] {
                updateGeometry();
                emit sizeChanged();
            });
        }
        m_layout->addWidget(row);
        m_rows.append(row);
    }
    // Rows whose ids no longer appear in the items are deleted here.
    qDeleteAll(kept);
    updateGeometry();
}
