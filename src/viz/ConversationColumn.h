#pragma once

#include "viz/model/Message.h"

#include <QHash>
#include <QList>
#include <QWidget>
#include <vector>

class MessageView;

// The content of the conversation's scroll area: a 1-point spacer, then one row per message, 12
// points apart, inset 8 at the sides. Rows are keyed by message id. A row's MessageView is built
// only when the row first comes near the visible area (`ensureBuilt`), and kept from then on, so
// its boxes keep their own state; until then the row takes an estimated height. The owner tells
// the column what part of it is visible.
class ConversationColumn : public QWidget {
    Q_OBJECT
public:
    explicit ConversationColumn(QWidget* parent = nullptr);
    ~ConversationColumn() override;

    // Rows for `messages` in their order: rows of known ids are updated in place, new ids get new
    // (unbuilt) rows, rows of ids no longer present go.
    void setMessages(const QList<Message>& messages);
    qsizetype count() const { return static_cast<qsizetype>(m_rows.size()); }
    // The id of the last message; empty when there is none.
    QString lastId() const;

    // The width the rows span (the column's less its insets); rows are measured again.
    void setRowWidth(int width);
    // Builds the rows the band around [top, top + height] covers; heights are measured as rows
    // are built, and later rows move accordingly.
    void ensureBuilt(int top, int height);
    // Measures every built row again: a row asks for it when its content changes size, but only
    // while the column is visible.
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

signals:
    // A finished-video card asked for its movie.
    void playRequested(const QString& path);
    // Rows above the visible band changed height, moving what is visible by `shift` points.
    void contentMoved(int shift);

protected:
    bool event(QEvent* event) override;

private:
    struct Row {
        Message message;
        MessageView* view = nullptr;
        int height = 0;
    };

    int estimateHeight(const Message& message) const;
    int measure(MessageView* view) const;
    void build(Row& row);
    // Recomputes the tops from `from` on, places the built views and sizes the column.
    void relayout(size_t from = 0);
    // The first row whose bottom is below `y`.
    size_t rowAt(int y) const;
    // Sets the heights of changed rows, lays out again and tells how far the rows above the band
    // moved the visible content.
    void applyHeights(const std::vector<std::pair<size_t, int>>& changes);

    std::vector<Row> m_rows;
    std::vector<int> m_tops;
    QHash<QString, size_t> m_index;
    int m_width = 576 - 2 * INSET;
    int m_bandTop = 0;
};
