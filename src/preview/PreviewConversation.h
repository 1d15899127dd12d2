#pragma once

#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>

class QVariantAnimation;
class QVBoxLayout;

// The scrolling list of the conversation previews: pieces keyed by the id of
// the message they draw, top to bottom, 20 apart, inset 16, each at the leading
// edge, in a fixed 576 × 800 frame. Its scroll indicator is hidden (the list
// still scrolls by wheel and touchpad), so the 540-point boxes keep their full
// width.
class PreviewConversation : public QScrollArea {
    Q_OBJECT
public:
    explicit PreviewConversation(QWidget* parent = nullptr);

    // Adds `piece` (taking it) under the last one, keyed by `id`; one message may
    // give several.
    void append(const QString& id, QWidget* piece);
    // Removes every piece.
    void clear();
    // The message id of every piece, in order.
    const QStringList& ids() const { return m_ids; }
    const QList<QWidget*>& pieces() const { return m_pieces; }

    // Scrolls, with an ease-out of `seconds` (at the app's pace), until the bottom of
    // the last piece keyed by `id` meets the bottom of the view (or as near as the
    // list allows). Nothing when no piece has it. Every step aims at where the piece
    // is at that moment, and until the list is scrolled otherwise the piece stays at
    // the bottom afterwards, so rows above it changing height never leave it short.
    void scrollToBottomOf(const QString& id, double seconds);
    // Whether a scroll of scrollToBottomOf is under way.
    bool isScrolling() const;

    static constexpr int WIDTH = 576;
    static constexpr int HEIGHT = 800;

private:
    // Where the bottom of the last piece keyed by `id` meets the bottom of the view.
    int targetFor(const QString& id) const;
    // One step of the scroll: `progress` (0 to 1, eased) of the way to the piece's place now.
    void stepScroll(qreal progress);

    QWidget* m_content;
    QVBoxLayout* m_column;
    QStringList m_ids;
    QList<QWidget*> m_pieces;
    QVariantAnimation* m_animation;
    int m_scrollFrom = 0;
    // The piece last scrolled to, and where that scroll left the list.
    QString m_anchorId;
    int m_anchorValue = -1;
};
