/*
 * Lays out a fixed grid of tile views inside a scroll area inset by the padding at top and bottom,
 * over a rounded, faintly tinted panel it paints itself. The static geometry functions fix the
 * columns and each cell's position. setItems keeps one tile per item by position, reusing, adding
 * or deleting tiles, then sizes the content to the rows' height minus the inset. sizeHint reports
 * the full rows' height, so a layout that grants it shows every row without scrolling.
 */
#include "viz/clip/ListingBox.h"

#include "draw/RoundedPanel.h"
#include "draw/Theme.h"
#include "viz/clip/ClipVizItemView.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace {
constexpr qreal REFERENCE_WIDTH = 550;
constexpr qreal RADIUS = 8;

int blockWidth()
{
    const int columns = ListingBox::columnCount();
    return static_cast<int>(
        columns * ListingBox::itemWidth + (columns - 1) * ListingBox::spacing + 2 * ListingBox::padding);
}
} // namespace

ListingBox::ListingBox(const QList<ClipVizItem>& items, QWidget* parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
    , m_content(new QWidget)
{
    setFixedWidth(WIDTH);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // The content's top and bottom inset is kept outside the viewport, so tiles scrolled towards
    // an edge are cut off before they reach the rounded corners.
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(m_content);
    m_content->setAutoFillBackground(false); // setWidget turns it on
    setItems(items);
}

int ListingBox::columnCount()
{
    const qreal usable = REFERENCE_WIDTH - 2 * padding;
    // Truncation gives 534 / 98 = 5.44, so 5 columns.
    return static_cast<int>(usable / (itemWidth + spacing));
}

int ListingBox::contentHeight(int count)
{
    // Rounds up: 7 tiles make 2 rows, 2·40 + 8 + 16 = 104, while 0 tiles make 0 rows and leave
    // just the inset, 16.
    const int rows = (count + columnCount() - 1) / columnCount();
    if (rows == 0)
        return static_cast<int>(2 * padding);
    return static_cast<int>(rows * itemHeight + (rows - 1) * spacing + 2 * padding);
}

QPoint ListingBox::cellOrigin(int index)
{
    // The 498-point block is centred in the panel, as a scroll view centres narrower content.
    const int left = (WIDTH - blockWidth()) / 2;
    // Left is (540 − 498) / 2 = 21, so cell 7 (column 2, row 1) sits at (21 + 8 + 196, 8 + 48) =
    // (225, 56).
    const int column = index % columnCount();
    const int row = index / columnCount();
    return { static_cast<int>(left + padding + column * (itemWidth + spacing)),
        static_cast<int>(padding + row * (itemHeight + spacing)) };
}

void ListingBox::setItems(const QList<ClipVizItem>& items)
{
    m_items = items;
    // Surplus tiles go from the end, so every remaining cell keeps its index and its tile only
    // receives setItem.
    while (m_tiles.size() > m_items.size())
        delete m_tiles.takeLast();
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (i < m_tiles.size()) {
            m_tiles[i]->setItem(m_items[i]);
            continue;
        }
        auto* tile = new ClipVizItemView(m_items[i], m_content);
        // New tiles take the stored flag so they match the tiles told earlier.
        tile->setOnScreen(m_onScreen);
        // Inside the viewport the top inset is already outside.
        tile->move(cellOrigin(static_cast<int>(i)) - QPoint(0, static_cast<int>(padding)));
        tile->show();
        m_tiles.append(tile);
    }
    // The content leaves out the inset at both ends, matching the viewport that resizeEvent makes:
    // 7 tiles give 88 points of content in an 88-point viewport at the natural height.
    m_content->resize(WIDTH, contentHeight(static_cast<int>(m_items.size())) - static_cast<int>(2 * padding));
    // sizeHint depends on the item count, so layouts must ask for it again.
    updateGeometry();
}

void ListingBox::setOnScreen(bool onScreen)
{
    m_onScreen = onScreen;
    for (ClipVizItemView* tile : std::as_const(m_tiles))
        tile->setOnScreen(onScreen);
}

QSize ListingBox::sizeHint() const
{
    return { WIDTH, contentHeight(static_cast<int>(m_items.size())) };
}

QSize ListingBox::minimumSizeHint() const
{
    // Only the inset, so the box may shrink to no visible rows and scroll instead.
    return { WIDTH, static_cast<int>(2 * padding) };
}

void ListingBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int inset = static_cast<int>(padding);
    m_scroll->setGeometry(rect().adjusted(0, inset, 0, -inset));
}

void ListingBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor background = Theme::gray();
    // The viewport and content fill no background, so this faint panel shows behind the tiles.
    background.setAlphaF(0.02);
    RoundedPanel::fill(painter, rect(), RADIUS, background);
}
