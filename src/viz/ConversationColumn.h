#pragma once

#include "viewmodel/conversation/Message.h"
#include "viz/MessageView.h"

#include <QHash>
#include <QList>
#include <QWidget>
#include <vector>

// The content of the conversation's scroll area: a 1-point spacer, then one row per message, 12
// points apart, at the rows' left edge. Rows are keyed by message id.
//
// Only rows near the visible area have a MessageView: a row's view is built when the row comes
// within a short distance of the visible area (`ensureBuilt`) and let go again once the row is
// far from it, keeping its measured height and what its boxes must show the same when built
// again (a card's caption). A row never built takes an estimated height. A change of one message
// touches that row alone; a row whose content changes size is measured again by itself. The
// owner tells the column what part of it is visible.
//
// The column paints its own background (the conversation's tint, opaque), so it can be scrolled
// by moving its pixels.
class ConversationColumn : public QWidget {
    Q_OBJECT
public:
    explicit ConversationColumn(QWidget* parent = nullptr);
    ~ConversationColumn() override;

    // Rows for `messages` in their order: rows of known ids are updated in place, new ids get new
    // (unbuilt) rows, rows of ids no longer present go.
    void setMessages(const QList<Message>& messages);
    // A new last row.
    void appendMessage(const Message& message);
    // The row of `message`'s id shows `message`; nothing when there is no such row.
    void updateMessage(const Message& message);
    // No rows.
    void clear();
    qsizetype count() const { return static_cast<qsizetype>(m_rows.size()); }
    // The messages of the rows, in order.
    QList<Message> messages() const;
    // The id of the last message; empty when there is none.
    QString lastId() const;

    // Where the rows start and how wide they are; built rows are measured again.
    void setRowGeometry(int left, int width);
    int rowLeft() const { return m_left; }
    int rowWidth() const { return m_width; }
    // Builds the rows the band around [top, top + height] covers and lets go of the views of rows
    // far outside it; heights are measured as rows are built, and later rows move accordingly.
    // Rows that cross [top, top + height] are told they are on screen, the others that they are
    // not.
    void ensureBuilt(int top, int height);
    // Measures every built row again.
    void remeasure();
    // Builds the rows from `id` upwards until `height` points of them are built.
    void ensureBuiltEndingAt(const QString& id, int height);

    // The row of `id`: its top and bottom in the column; -1 when there is no such row.
    int rowTop(const QString& id) const;
    int rowBottom(const QString& id) const;
    // The built view of `id`; none when the row is not built (or does not exist).
    MessageView* view(const QString& id) const;
    // Every built view, in row order.
    QList<MessageView*> builtViews() const;
    int contentHeight() const;

    static constexpr int SPACING = 12;
    static constexpr int INSET = 8;
    static constexpr int TOP_SPACER = 1;
    // Rows this far beyond the visible area are built ahead, so a short scroll finds them ready.
    static constexpr int BUILD_MARGIN = 200;
    // Views of rows farther than this from the visible area are let go.
    static constexpr int KEEP_MARGIN = 1200;

signals:
    // A finished-video card asked for its movie.
    void playRequested(const QString& path);
    // Rows above the visible band changed height, moving what is visible by `shift` points.
    void contentMoved(int shift);

private:
    struct Row {
        Message message;
        MessageView* view = nullptr;
        int height = 0;
        MessageView::Kept kept;
    };

    int estimateHeight(const Message& message) const;
    int measure(MessageView* view) const;
    void build(size_t index);
    void release(Row& row);
    // Recomputes the tops from `from` on, places the built views and sizes the column.
    void relayout(size_t from = 0);
    // The first row whose bottom is below `y`.
    size_t rowAt(int y) const;
    // Sets the heights of changed rows, lays out again and tells how far the rows above the band
    // moved the visible content.
    void applyHeights(const std::vector<std::pair<size_t, int>>& changes);
    // A built row's content changed size.
    void rowResized(MessageView* view);
    void markOnScreen();

    std::vector<Row> m_rows;
    std::vector<int> m_tops;
    QHash<QString, size_t> m_index;
    int m_left = INSET;
    int m_width = 576 - 2 * INSET;
    int m_bandTop = 0;
    int m_bandHeight = 0;
    // The view whose change of size is being handled.
    MessageView* m_resizing = nullptr;
};
