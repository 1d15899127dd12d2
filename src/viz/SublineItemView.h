#pragma once

#include "viewmodel/conversation/SublineItem.h"

#include <QWidget>
#include <memory>

class FitItemView;
class QTextLayout;
class StillCache;

// One per-clip log row: an empty 120-point indent, the clip's picture (72 points wide) above its
// number drawn as small blue tiles (one per character), and the clip's description cleaned of
// its bracketed labels, wrapped in a 340-point column. A grey rule runs along the bottom edge
// (under the picture and the text only, or across the whole row on the last row) and, on the
// first row, along the top edge.
class SublineItemView : public QWidget {
    Q_OBJECT
public:
    // `stills` (not owned) gives the picture and must outlive the row.
    SublineItemView(const SublineItem& item, StillCache& stills, QWidget* parent = nullptr);
    ~SublineItemView() override;

    const SublineItem& item() const { return m_item; }
    // Shows `item`; the picture is kept while the media path stays the same.
    void setItem(const SublineItem& item);
    FitItemView* thumbnail() const { return m_thumbnail; }

    // The description as the row shows it: trimmed, blank lines dropped, each line trimmed and,
    // unless the guides are shown, stripped of everything up to and including its first
    // "【…】" label.
    static QString trimmedLogContent(const QString& logContent, bool showFormatGuides);
    // Where the id tiles sit in the row, one per character of the id.
    QList<QRectF> idTileRects() const;
    // Where the description is drawn: its column (inset 12 above and below) is centred on the row's
    // height, so a short text stands at the middle of a taller picture.
    QRectF textRect() const;

    static constexpr qreal widthLeftBar = 120;
    static constexpr qreal widthMiddleID = 80;
    static constexpr qreal widthRightSubLine = 340;
    static constexpr qreal fitItemSize = 72;
    static constexpr qreal itemSpacing = 12;

    // The height of a row showing `item`, with the picture `stills` holds (the row's own height
    // until a picture arrives).
    static int heightFor(StillCache& stills, const SublineItem& item);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The row's height may have changed (its picture arrived).
    void sizeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildText();
    // The description laid out in its column (`kept`: with its shaped glyphs, for drawing); its
    // height.
    static std::unique_ptr<QTextLayout> layOutText(const SublineItem& item, bool kept, qreal& height);
    static int rowHeight(int thumbnailHeight, qreal textHeight);
    int thumbnailHeight() const;
    void placeThumbnail();

    SublineItem m_item;
    StillCache& m_stills;
    QStringList m_idCharacters;
    FitItemView* m_thumbnail = nullptr;
    std::unique_ptr<QTextLayout> m_text;
    qreal m_textHeight = 0;
};
