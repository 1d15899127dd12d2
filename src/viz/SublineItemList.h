#pragma once

#include "viewmodel/conversation/SublineItem.h"

#include <QList>
#include <QWidget>

class QVBoxLayout;
class StillCache;
class SublineItemView;

// The per-clip log rows of an assistant message, stacked without gaps in list order. Rows are
// keyed by their id: new items update the rows in place, so a row keeps its picture.
class SublineItemList : public QWidget {
    Q_OBJECT
public:
    // `stills` (not owned) gives the rows' pictures and must outlive the list.
    SublineItemList(const QList<SublineItem>& items, StillCache& stills, QWidget* parent = nullptr);

    const QList<SublineItem>& items() const { return m_items; }
    void setItems(const QList<SublineItem>& items);
    // The height of a list of `items`: its rows' (see SublineItemView::heightFor).
    static int heightFor(StillCache& stills, const QList<SublineItem>& items);
    // The row views in display order.
    QList<SublineItemView*> rows() const { return m_rows; }

signals:
    void sizeChanged();

private:
    StillCache& m_stills;
    QList<SublineItem> m_items;
    QList<SublineItemView*> m_rows;
    QVBoxLayout* m_layout;
};
