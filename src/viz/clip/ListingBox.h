#pragma once

#include "viewmodel/conversation/ClipVizItem.h"

#include <QList>
#include <QWidget>

class ClipVizItemView;
class QScrollArea;

// The media tiles of one listing message: five fixed 90-point columns, 8 points apart, in a
// 540-point panel with a faint grey background and corners of radius 8, scrolling vertically when
// it is given less height than its rows need. Its natural height is that of all its rows.
// Cells are keyed by position: new tiles redraw the tile views in place, so a tile whose state
// changed cross-fades its badge.
class ListingBox : public QWidget {
    Q_OBJECT
public:
    explicit ListingBox(const QList<ClipVizItem>& items, QWidget* parent = nullptr);

    const QList<ClipVizItem>& items() const { return m_items; }
    // Shows `items`: cell i shows items[i]; cells beyond the new count go.
    void setItems(const QList<ClipVizItem>& items);
    // The tile views in cell order.
    const QList<ClipVizItemView*>& tiles() const { return m_tiles; }
    // Whether the grid shows in its list's visible part; tiles animate only while it does (see
    // ClipVizItemView::setOnScreen). True until told otherwise.
    void setOnScreen(bool onScreen);

    static constexpr qreal itemWidth = 90;
    static constexpr qreal itemHeight = 40;
    static constexpr qreal spacing = 8;
    static constexpr qreal padding = 8;
    static constexpr int WIDTH = 540;
    // The count worked out against the 550-point reference width: always 5.
    static int columnCount();
    // The height all rows of `count` tiles take, inset included.
    static int contentHeight(int count);
    // Where cell `index` sits inside the content.
    static QPoint cellOrigin(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<ClipVizItem> m_items;
    QList<ClipVizItemView*> m_tiles;
    QScrollArea* m_scroll;
    QWidget* m_content;
    bool m_onScreen = true;
};
