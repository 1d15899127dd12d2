#pragma once

#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>

class QPropertyAnimation;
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

    // Scrolls, with an ease-out of `seconds`, until the bottom of the last piece
    // keyed by `id` meets the bottom of the view (or as near as the list allows).
    // Nothing when no piece has it. Until the list is scrolled otherwise, that piece
    // stays at the bottom while rows above it change height.
    void scrollToBottomOf(const QString& id, double seconds);

    static constexpr int WIDTH = 576;
    static constexpr int HEIGHT = 800;

private:
    // Where the bottom of the last piece keyed by `id` meets the bottom of the view.
    int targetFor(const QString& id) const;

    QWidget* m_content;
    QVBoxLayout* m_column;
    QStringList m_ids;
    QList<QWidget*> m_pieces;
    QPropertyAnimation* m_animation;
    // The piece last scrolled to, and where that scroll left the list.
    QString m_anchorId;
    int m_anchorValue = -1;
};
