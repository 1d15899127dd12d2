/*
 * Draws one per-clip log row. The middle column holds a thumbnail above a strip of blue id tiles,
 * one tile per grapheme of the id. The right column holds the cleaned-up log text, and grey rules
 * run along the row's edges. setItem replaces the thumbnail child only when the media path
 * changes, then lays the text out once and places the thumbnail again; paints draw that stored
 * layout. The static heightFor measures the same way without widgets, so a row's height is known
 * before the row is built.
 */
#include "viz/SublineItemView.h"

#include "draw/Theme.h"
#include "library/DisplayText.h"
#include "viz/FitItemView.h"
#include "viz/Graphemes.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {
constexpr qreal ID_TILE = 20;
constexpr qreal ID_SPACING = 2;
constexpr qreal MEDIA_SPACING = 4;
constexpr qreal TEXT_INSET = 6;

// Line breaks the text may carry: LF, VT, FF, CR, NEL, and the Unicode line and paragraph
// separators.
bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

// A tab, or any Unicode space separator, so no-break and wide spaces are trimmed too.
bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Strips characters that pass the test from both ends; the two ends never cross, so text made only
// of such characters gives an empty string.
template <typename Test> QString trimmed(const QString& text, Test test)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && test(text[start]))
        ++start;
    while (end > start && test(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}
} // namespace

SublineItemView::SublineItemView(const SublineItem& item, StillCache& stills, QWidget* parent)
    : QWidget(parent)
    , m_stills(stills)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setItem(item);
}

SublineItemView::~SublineItemView() = default;

void SublineItemView::setItem(const SublineItem& item)
{
    // The thumbnail child is made on the first call and replaced only when the media path differs,
    // so an update with the same path keeps its loaded picture.
    const bool newMedia = !m_thumbnail || item.mediaPath != m_item.mediaPath;
    m_item = item;
    m_idCharacters = Graphemes::split(m_item.id);
    if (newMedia) {
        delete m_thumbnail;
        m_thumbnail = new FitItemView(m_item.mediaPath, m_stills, this);
        // The connection goes away with a deleted thumbnail, so only the current thumbnail can
        // resize the row.
        connect(m_thumbnail, &FitItemView::contentChanged, this, [this] {
            placeThumbnail();
            updateGeometry();
            emit sizeChanged();
        });
        m_thumbnail->show();
    }
    rebuildText();
    placeThumbnail();
    updateGeometry();
    update();
}

QString SublineItemView::trimmedLogContent(const QString& logContent, bool showFormatGuides)
{
    // Trims the whole text, splits it at any newline, trims blanks from each line and drops empty
    // lines. For example, "  【A】 cut \n\n done " becomes "【A】 cut\ndone" with guides shown.
    const QString whole = trimmed(logContent, [](QChar c) { return isBlank(c) || isNewline(c); });
    QStringList pieces;
    QString piece;
    const auto finish = [&pieces](const QString& text) {
        const QString cleaned = trimmed(text, isBlank);
        if (!cleaned.isEmpty())
            pieces.append(cleaned);
    };
    for (const QChar c : whole) {
        if (isNewline(c)) {
            finish(piece);
            piece.clear();
        } else {
            piece.append(c);
        }
    }
    finish(piece);
    if (showFormatGuides)
        return pieces.join(QLatin1Char('\n'));

    // Without guides, each line loses its first 【…】 label, everything before that label, and the
    // blanks after it. So "【A】 cut" becomes "cut", and a line with no label stays as it is.
    static const QRegularExpression label(QStringLiteral("【.*?】"));
    for (QString& line : pieces) {
        const QRegularExpressionMatch match = label.match(line);
        if (match.hasMatch())
            line = trimmed(line.mid(match.capturedEnd()), isBlank);
    }
    return pieces.join(QLatin1Char('\n'));
}

std::unique_ptr<QTextLayout> SublineItemView::layOutText(const SublineItem& item, bool kept, qreal& height)
{
    // The description may quote a file's name.
    QString text = DisplayText::shownLines(trimmedLogContent(item.logContent, item.showFormatGuides));
    // Line separators keep all lines in one paragraph, so the loop below wraps every line at
    // widthRightSubLine.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    auto layout = std::make_unique<QTextLayout>(text, Theme::font(12));
    // Kept shaped: paints draw the glyphs without shaping the text again.
    layout->setCacheEnabled(kept);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->beginLayout();
    qreal y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(widthRightSubLine);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    // Empty text counts as 0 high, whatever the layout produced for it.
    height = text.isEmpty() ? 0 : y;
    return layout;
}

void SublineItemView::rebuildText()
{
    m_text = layOutText(m_item, true, m_textHeight);
}

int SublineItemView::rowHeight(int thumbnailHeight, qreal textHeight)
{
    // The media column is the thumbnail plus 24 points plus two spacings, and the text column is
    // the text plus two spacings. So the text sets the height only when it is more than 24 points
    // taller than the thumbnail; the result is rounded up to a whole point.
    const qreal media = itemSpacing + thumbnailHeight + MEDIA_SPACING + ID_TILE + itemSpacing;
    const qreal text = itemSpacing + textHeight + itemSpacing;
    return static_cast<int>(std::ceil(std::max(media, text)));
}

int SublineItemView::heightFor(StillCache& stills, const SublineItem& item)
{
    qreal textHeight = 0;
    // This layout is thrown away at once, so it keeps no glyph cache; only its height is used.
    layOutText(item, false, textHeight);
    return rowHeight(
        FitItemView::heightFor(stills, item.mediaPath, static_cast<int>(fitItemSize)), textHeight);
}

int SublineItemView::thumbnailHeight() const
{
    return m_thumbnail ? m_thumbnail->heightForWidth(static_cast<int>(fitItemSize)) : 0;
}

void SublineItemView::placeThumbnail()
{
    if (!m_thumbnail)
        return;
    // Centres the thumbnail horizontally in the id column.
    const int left = static_cast<int>(widthLeftBar + (widthMiddleID - fitItemSize) / 2);
    m_thumbnail->setGeometry(
        left, static_cast<int>(itemSpacing), static_cast<int>(fitItemSize), thumbnailHeight());
}

QSize SublineItemView::sizeHint() const
{
    const qreal width = widthLeftBar + widthMiddleID + TEXT_INSET + widthRightSubLine;
    return { static_cast<int>(width), rowHeight(thumbnailHeight(), m_textHeight) };
}

QSize SublineItemView::minimumSizeHint() const
{
    return sizeHint();
}

QList<QRectF> SublineItemView::idTileRects() const
{
    QList<QRectF> rects;
    const qsizetype count = m_idCharacters.size();
    // Three graphemes, for example, give 3 × 20 + 2 × 2 = 64 points, centred in the id column. A
    // strip wider than the column reaches equally past both of its sides.
    const qreal stripWidth = count * ID_TILE + std::max<qsizetype>(0, count - 1) * ID_SPACING;
    const qreal left = widthLeftBar + (widthMiddleID - stripWidth) / 2;
    const qreal top = itemSpacing + thumbnailHeight() + MEDIA_SPACING;
    for (qsizetype i = 0; i < count; ++i)
        rects.append(QRectF(left + i * (ID_TILE + ID_SPACING), top, ID_TILE, ID_TILE));
    return rects;
}

QRectF SublineItemView::textRect() const
{
    const qreal column = itemSpacing + m_textHeight + itemSpacing;
    // When the row is taller than the text column, the text is centred: the top works out to
    // (height − textHeight) / 2, so a 100-point row with 30 points of text starts at 35. When the
    // text column is the taller one, the top is simply itemSpacing.
    const qreal top = std::max(0.0, (height() - column) / 2) + itemSpacing;
    return { widthLeftBar + widthMiddleID + TEXT_INSET, top, widthRightSubLine, m_textHeight };
}

void SublineItemView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The thumbnail is placed again after every resize.
    placeThumbnail();
}

void SublineItemView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const QList<QRectF> tiles = idTileRects();
    const QFont idFont = Theme::font(18, QFont::Thin);
    painter.setFont(idFont);
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        QPainterPath tile;
        tile.addRoundedRect(tiles[i], 4, 4);
        painter.fillPath(tile, Theme::blue());
        painter.setPen(Qt::white);
        painter.drawText(tiles[i], Qt::AlignCenter, m_idCharacters[i]);
    }

    painter.setPen(Theme::primary());
    m_text->draw(&painter, textRect().topLeft());

    // The rules straddle the row's edges; rows stack without gaps, so the half inside each row
    // shows as one line between neighbours.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor rule = Theme::gray();
    // Only the first row draws a top rule, and only the last row a full-width bottom rule. Every
    // other row starts its bottom rule after the left bar.
    if (m_item.isFirstItem)
        painter.fillRect(QRectF(0, 0, width(), 1), rule);
    const qreal bottom = height() - 1;
    if (m_item.isLastItem)
        painter.fillRect(QRectF(0, bottom, width(), 1), rule);
    else
        painter.fillRect(QRectF(widthLeftBar, bottom, widthMiddleID + widthRightSubLine, 1), rule);
}
