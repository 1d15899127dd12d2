#pragma once

#include "viz/MessageView.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QTimer>
#include <QWidget>
#include <vector>

class ConversationModel;
class StillCache;

// The content of the conversation's scroll area: a 1-point spacer, then one row per message of its
// conversation model, 12 points apart, at the rows' left edge. The model holds the messages; the
// column keeps, per row, the message's id, its height and, near the visible area, its view.
//
// A row's height is what its boxes say a view of the message measures at the column's width, so
// a row keeps its height when its view is made and what is on screen does not move. A row's view
// is made when the row comes into the visible area (`ensureBuilt`), those just outside it in idle
// turns after that, and let go again once the row is far from it, keeping what its boxes must
// show the same when made again (a card's caption). A change of one message touches that row
// alone; a row whose content changes size is measured again by itself. The owner tells the
// column what part of it is visible.
//
// The column paints its own background (the conversation's tint, opaque), so it can be scrolled
// by moving its pixels.
class ConversationColumn : public QWidget {
    Q_OBJECT
public:
    // `stills` (not owned) gives the rows' pictures and must outlive the column.
    explicit ConversationColumn(StillCache& stills, QWidget* parent = nullptr);
    ~ConversationColumn() override;

    // The conversation shown (not owned; none: no rows). Its rows follow its changes.
    void setModel(const ConversationModel* model);
    const ConversationModel* model() const { return m_model; }
    qsizetype count() const { return static_cast<qsizetype>(m_rows.size()); }
    // The id of the last message; empty when there is none.
    QString lastId() const;

    // Where the rows start and how wide they are; rows are measured again.
    void setRowGeometry(int left, int width);
    int rowLeft() const { return m_left; }
    int rowWidth() const { return m_width; }
    // Makes the views of the rows crossing [top, top + height] and, in idle turns after, of those
    // within a short distance of it, and lets go of the views of rows far outside it. Rows that
    // cross [top, top + height] are told they are on screen, the others that they are not. Making
    // the views of one call takes about a frame at most: what does not fit is made in the next
    // turns. Called again while it runs (a height it corrected moved the visible part), it takes
    // the new part once the running call is done.
    void ensureBuilt(int top, int height);
    // Whether ensureBuilt is running.
    bool isBuilding() const { return m_building; }
    // Whether views remain to be made in idle turns.
    bool isBuildingAhead() const { return m_ahead.isActive(); }
    // Measures every built row again.
    void remeasure();
    // Makes the views of the rows from `id` upwards until `height` points of them are made.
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
    // Main-thread time one call spends making views, at most (it always makes one), and one idle
    // turn making those around the visible area.
    static constexpr int BUILD_BUDGET_MS = 8;
    static constexpr int AHEAD_BUDGET_MS = 4;

signals:
    // A finished-video card asked for its movie.
    void playRequested(const QString& path);
    // Rows above the visible band changed height, moving what is visible by `shift` points.
    void contentMoved(int shift);
    // The rows followed a change of the model; `countChanged` tells whether their number changed.
    void rowsChanged(bool countChanged);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Row {
        QString id;
        MessageView* view = nullptr;
        int height = 0;
        MessageView::Kept kept;
    };

    const Message* messageOf(const Row& row) const;
    // The row's height as its message stands: its view's measure, or what a view would measure.
    int heightOf(const Row& row) const;
    int measure(MessageView* view) const;
    void build(size_t index);
    void release(Row& row);
    // Rows follow the model's whole list: views of known ids stay and are updated.
    void followReset();
    void followAppended(const QString& id);
    void followUpdated(const QString& id);
    // Recomputes the tops from `from` on, places the built views and sizes the column.
    void relayout(size_t from = 0);
    // The first row whose bottom is below `y`.
    size_t rowAt(int y) const;
    // Sets the heights of changed rows, lays out again and tells how far the rows above the band
    // moved the visible content.
    void applyHeights(const std::vector<std::pair<size_t, int>>& changes);
    // A built row's content changed size.
    void rowResized(MessageView* view);
    // Builds the unbuilt rows crossing [top, bottom), from the top, until `budgetMs` of `clock`
    // are spent (always one); returns how many it built and tells whether any was left.
    int buildRange(int top, int bottom, const QElapsedTimer& clock, int budgetMs, bool& unfinished);
    bool hasUnbuilt(int top, int bottom) const;
    void buildBand();
    void buildAhead();
    void releaseFar();
    void markOnScreen();

    StillCache& m_stills;
    const ConversationModel* m_model = nullptr;
    QList<QMetaObject::Connection> m_modelConnections;
    std::vector<Row> m_rows;
    std::vector<int> m_tops;
    QHash<QString, size_t> m_index;
    int m_left = INSET;
    int m_width = 576 - 2 * INSET;
    int m_bandTop = 0;
    int m_bandHeight = 0;
    bool m_building = false;
    bool m_bandAgain = false;
    // Makes the views of the rows around the band in idle turns.
    QTimer m_ahead;
    // The view whose change of size is being handled.
    MessageView* m_resizing = nullptr;
};
