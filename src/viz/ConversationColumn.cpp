/*
 * Lays out one row per message of a ConversationModel in a single tall widget, creating
 * MessageViews only near the visible band. Each Row holds an id, a height, a kept flag and an
 * optional view; `m_tops` holds each row's top, recomputed by `relayout`, and `m_index` maps ids
 * to row positions. Rows without a view carry an estimated height from `MessageView::heightFor`,
 * corrected once a view is built and measured. `ensureBuilt` builds the band within a time budget,
 * a zero-delay timer builds the rest and the margins, and `releaseFar` drops views far away.
 * Height corrections go through `applyHeights`, which shifts the band and emits `contentMoved`
 * when rows above it change.
 */
#include "viz/ConversationColumn.h"

#include "draw/PlainFill.h"
#include "viewmodel/conversation/ConversationModel.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

ConversationColumn::ConversationColumn(StillCache& stills, QWidget* parent)
    : QWidget(parent)
    , m_stills(stills)
{
    // Opaque: moving it while scrolling can reuse its pixels.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // An empty column: the row width plus both insets, and only the top spacer as height.
    resize(m_width + 2 * INSET, TOP_SPACER);
    // A zero-delay single shot runs after pending events, so building ahead proceeds in slices
    // between them.
    m_ahead.setSingleShot(true);
    m_ahead.setInterval(0);
    connect(&m_ahead, &QTimer::timeout, this, [this] {
        // While set, `ensureBuilt` only records the new band; the loop below builds it once
        // building ahead is done.
        m_building = true;
        buildAhead();
        while (m_bandAgain) {
            m_bandAgain = false;
            buildBand();
        }
        m_building = false;
    });
}

ConversationColumn::~ConversationColumn() = default;

void ConversationColumn::setModel(const ConversationModel* model)
{
    if (model == m_model)
        return;
    // The old model's signals are dropped before switching, so a replaced model can no longer
    // reach this column.
    for (const QMetaObject::Connection& connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    m_model = model;
    if (m_model) {
        m_modelConnections
            << connect(m_model, &ConversationModel::reset, this, &ConversationColumn::followReset)
            << connect(m_model, &ConversationModel::appended, this, &ConversationColumn::followAppended)
            << connect(m_model, &ConversationModel::updated, this, &ConversationColumn::followUpdated)
            << connect(m_model, &QObject::destroyed, this, [this] {
                   // A destroyed model leaves no rows: the pointer is cleared first, so
                   // `followReset` builds an empty list.
                   m_model = nullptr;
                   m_modelConnections.clear();
                   followReset();
               });
    }
    // Rows follow the new model at once, including a null one.
    followReset();
}

void ConversationColumn::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Only the background is painted; the rows are child views.
    PlainFill::fill(painter, event->region(), palette().color(QPalette::Window));
}

QString ConversationColumn::lastId() const
{
    return m_rows.empty() ? QString() : m_rows.back().id;
}

const Message* ConversationColumn::messageOf(const Row& row) const
{
    return m_model ? m_model->find(row.id) : nullptr;
}

int ConversationColumn::heightOf(const Row& row) const
{
    if (row.view)
        return measure(row.view);
    const Message* message = messageOf(row);
    // A row without a view uses the estimate for the current width; a message the model no longer
    // has counts as 0.
    return message ? MessageView::heightFor(m_stills, *message, m_width, row.kept) : 0;
}

void ConversationColumn::followReset()
{
    // The old count, so `rowsChanged` can say whether the number of rows changed.
    const qsizetype before = count();
    std::vector<Row> rows;
    QHash<QString, size_t> index;
    if (m_model) {
        rows.reserve(static_cast<size_t>(m_model->count()));
        index.reserve(m_model->count());
        for (const Message& message : m_model->messages()) {
            Row row;
            row.id = message.id();
            const auto found = m_index.constFind(row.id);
            // A message that already had a row keeps its view and kept flag; nulling `old.view`
            // stops the deletion loop below from freeing the moved view.
            if (found != m_index.constEnd()) {
                Row& old = m_rows[*found];
                row.kept = old.kept;
                row.view = old.view;
                old.view = nullptr;
            } else {
                row.kept = MessageView::keptFor(message);
            }
            if (row.view)
                row.view->setMessage(message);
            row.height
                = row.view ? measure(row.view) : MessageView::heightFor(m_stills, message, m_width, row.kept);
            index.insert(row.id, rows.size());
            rows.push_back(std::move(row));
        }
    }
    for (Row& old : m_rows)
        delete old.view;
    m_rows = std::move(rows);
    m_index = std::move(index);
    relayout();
    emit rowsChanged(count() != before);
}

void ConversationColumn::followAppended(const QString& id)
{
    const Message* message = m_model ? m_model->find(id) : nullptr;
    if (!message)
        return;
    // An append for an id already present is handled as an update.
    if (m_index.contains(id)) {
        followUpdated(id);
        return;
    }
    Row row;
    row.id = id;
    row.kept = MessageView::keptFor(*message);
    row.height = MessageView::heightFor(m_stills, *message, m_width, row.kept);
    m_index.insert(id, m_rows.size());
    m_rows.push_back(std::move(row));
    // Only the new last row needs a top; earlier rows do not move.
    relayout(m_rows.size() - 1);
    emit rowsChanged(true);
}

void ConversationColumn::followUpdated(const QString& id)
{
    const auto found = m_index.constFind(id);
    const Message* message = m_model ? m_model->find(id) : nullptr;
    if (found == m_index.constEnd() || !message)
        return;
    const size_t i = *found;
    Row& row = m_rows[i];
    if (row.view)
        row.view->setMessage(*message);
    const int height = heightOf(row);
    // `applyHeights` runs only for a real change, but listeners are told of the update either way.
    if (height != row.height)
        applyHeights({ { i, height } });
    emit rowsChanged(false);
}

int ConversationColumn::measure(MessageView* view) const
{
    // Views with height-for-width are measured at the column's width; others by their size hint.
    if (view->hasHeightForWidth())
        return view->heightForWidth(m_width);
    return view->sizeHint().height();
}

void ConversationColumn::build(size_t index)
{
    Row& row = m_rows[index];
    const Message* message = messageOf(row);
    if (!message)
        return;
    // The column is the parent; the resize lambda captures the view so `rowResized` can check it
    // still owns its row.
    row.view = new MessageView(*message, m_stills, this, row.kept);
    connect(row.view, &MessageView::playRequested, this, &ConversationColumn::playRequested);
    connect(row.view, &MessageView::resized, this, [this, view = row.view] { rowResized(view); });
    // Built hidden from the band; `markOnScreen` sets the real state afterwards.
    row.view->setOnScreen(false);
    const int measured = measure(row.view);
    // `row.height` is left untouched here, so callers compare the view's height with it to find
    // corrections.
    row.view->setGeometry(m_left, m_tops[index], m_width, measured);
    row.view->show();
}

void ConversationColumn::release(Row& row)
{
    // The view's kept flag returns to the row, so a later estimate or rebuild uses it.
    row.kept = row.view->kept();
    // Deleting the view that is emitting `resized` inside its own handler is deferred with
    // `deleteLater`.
    if (row.view == m_resizing) {
        // It is telling of its new size right now: it goes once it has told.
        row.view->hide();
        row.view->deleteLater();
    } else {
        delete row.view;
    }
    row.view = nullptr;
}

void ConversationColumn::relayout(size_t from)
{
    m_tops.resize(m_rows.size());
    for (size_t i = from; i < m_rows.size(); ++i) {
        // Each top is the previous top plus its height plus SPACING: heights 100 and 50 give tops
        // T, T + 100 + S and T + 150 + 2S, where T = TOP_SPACER + SPACING.
        m_tops[i] = i == 0 ? TOP_SPACER + SPACING : m_tops[i - 1] + m_rows[i - 1].height + SPACING;
        if (MessageView* view = m_rows[i].view)
            view->setGeometry(m_left, m_tops[i], m_width, m_rows[i].height);
    }
    // The width never shrinks below the current one; the height follows the rows.
    resize(std::max(width(), m_left + m_width), contentHeight());
}

int ConversationColumn::contentHeight() const
{
    // With no rows the height is the top spacer alone, as set in the constructor.
    if (m_rows.empty())
        return TOP_SPACER;
    return m_tops.back() + m_rows.back().height;
}

size_t ConversationColumn::rowAt(int y) const
{
    // The first row whose bottom lies below y.
    size_t low = 0;
    size_t high = m_rows.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (m_tops[middle] + m_rows[middle].height <= y)
            low = middle + 1;
        else
            high = middle;
    }
    // Relies on tops increasing; bottoms 100 and 200 give row 1 for y = 100 or 150, and
    // `m_rows.size()` for y at or below 200.
    return low;
}

void ConversationColumn::setRowGeometry(int left, int width)
{
    // A width of zero or less is ignored; a move alone relays out without re-estimating heights.
    if ((left == m_left && width == m_width) || width <= 0)
        return;
    const bool newWidth = width != m_width;
    m_left = left;
    m_width = width;
    if (newWidth) {
        for (Row& row : m_rows)
            row.height = heightOf(row);
    }
    relayout();
}

void ConversationColumn::applyHeights(const std::vector<std::pair<size_t, int>>& changes)
{
    if (changes.empty())
        return;
    // Found before any height changes: rows above this anchor move the band's content, the anchor
    // and rows below do not.
    const size_t anchor = rowAt(m_bandTop);
    int shift = 0;
    size_t from = m_rows.size();
    for (const auto& [i, height] : changes) {
        if (i < anchor)
            shift += height - m_rows[i].height;
        m_rows[i].height = height;
        from = std::min(from, i);
    }
    relayout(from);
    if (shift != 0) {
        m_bandTop += shift;
        emit contentMoved(shift);
    }
}

void ConversationColumn::rowResized(MessageView* view)
{
    const auto found = m_index.constFind(view->messageId());
    // A view no longer attached to its row, such as one already replaced, is ignored.
    if (found == m_index.constEnd() || m_rows[*found].view != view)
        return;
    const int measured = measure(view);
    if (measured == m_rows[*found].height)
        return;
    // Should this view be released while its new height is applied, `release` sees it here and
    // defers its deletion.
    m_resizing = view;
    applyHeights({ { *found, measured } });
    m_resizing = nullptr;
}

int ConversationColumn::buildRange(
    int top, int bottom, const QElapsedTimer& clock, int budgetMs, bool& unfinished)
{
    std::vector<std::pair<size_t, int>> changes;
    int built = 0;
    // Walks rows from the first whose bottom lies below `top` to the last whose top lies above
    // `bottom`.
    for (size_t i = rowAt(top); i < m_rows.size() && m_tops[i] < bottom; ++i) {
        Row& row = m_rows[i];
        if (row.view)
            continue;
        // At least one view is built per call even past the budget; after that running out sets
        // `unfinished`.
        if (built > 0 && clock.elapsed() >= budgetMs) {
            unfinished = true;
            break;
        }
        build(i);
        // No view is made when the message is gone.
        if (!row.view)
            continue;
        ++built;
        // A view measures what its boxes said, unless its message changed in a way the model
        // did not tell (text typed while the row had no view).
        const int measured = row.view->height();
        if (measured != row.height)
            changes.emplace_back(i, measured);
    }
    // All corrections are applied together after the walk, so the band moves at most once.
    applyHeights(changes);
    return built;
}

bool ConversationColumn::hasUnbuilt(int top, int bottom) const
{
    for (size_t i = rowAt(top); i < m_rows.size() && m_tops[i] < bottom; ++i) {
        if (!m_rows[i].view)
            return true;
    }
    return false;
}

void ConversationColumn::ensureBuilt(int top, int height)
{
    // The band is recorded even when busy, so the running call picks up the latest one.
    m_bandTop = top;
    m_bandHeight = height;
    // Building corrects heights, which moves the visible part and asks for this again: the call
    // running takes the new band once it is done.
    if (m_building) {
        m_bandAgain = true;
        return;
    }
    m_building = true;
    do {
        m_bandAgain = false;
        buildBand();
    } while (m_bandAgain);
    m_building = false;
}

void ConversationColumn::buildBand()
{
    QElapsedTimer clock;
    clock.start();
    bool unfinished = false;
    // A corrected height can bring further rows into the band.
    for (int pass = 0; pass < 16 && !unfinished; ++pass) {
        if (buildRange(m_bandTop, m_bandTop + m_bandHeight, clock, BUILD_BUDGET_MS, unfinished) == 0)
            break;
    }
    releaseFar();
    markOnScreen();
    // Further building is scheduled when the budget ran out or rows within BUILD_MARGIN of the
    // band still lack views.
    if (unfinished || hasUnbuilt(m_bandTop - BUILD_MARGIN, m_bandTop + m_bandHeight + BUILD_MARGIN))
        m_ahead.start();
}

void ConversationColumn::buildAhead()
{
    QElapsedTimer clock;
    clock.start();
    bool unfinished = false;
    // Computed once, so the three ranges are measured against the band as it was when this slice
    // started.
    const int bottom = m_bandTop + m_bandHeight;
    // What a busy call left in the band first, then below it and above it.
    buildRange(m_bandTop, bottom, clock, AHEAD_BUDGET_MS, unfinished);
    if (!unfinished)
        buildRange(bottom, bottom + BUILD_MARGIN, clock, AHEAD_BUDGET_MS, unfinished);
    if (!unfinished)
        buildRange(m_bandTop - BUILD_MARGIN, m_bandTop, clock, AHEAD_BUDGET_MS, unfinished);
    markOnScreen();
    // Only a slice cut short by the budget is rescheduled.
    if (unfinished)
        m_ahead.start();
}

void ConversationColumn::releaseFar()
{
    // Far from what shows, a row keeps its height and lets its boxes go.
    const int keepTop = m_bandTop - KEEP_MARGIN;
    // A view is kept while its row overlaps the band widened by KEEP_MARGIN on each side.
    const int keepBottom = m_bandTop + m_bandHeight + KEEP_MARGIN;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        Row& row = m_rows[i];
        if (row.view && (m_tops[i] + row.height < keepTop || m_tops[i] > keepBottom))
            release(row);
    }
}

void ConversationColumn::markOnScreen()
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (MessageView* view = m_rows[i].view) {
            // On screen when the row overlaps the band at all.
            view->setOnScreen(
                m_tops[i] < m_bandTop + m_bandHeight && m_tops[i] + m_rows[i].height > m_bandTop);
        }
    }
}

void ConversationColumn::ensureBuiltEndingAt(const QString& id, int height)
{
    const auto found = m_index.constFind(id);
    if (found == m_index.constEnd())
        return;
    const size_t last = *found;
    // Build upwards so the heights of the rows that end up on screen are exact.
    for (int pass = 0; pass < 16; ++pass) {
        std::vector<std::pair<size_t, int>> changes;
        int covered = 0;
        bool builtAny = false;
        // Counts down from `last` to 0 without unsigned underflow, stopping once the covered
        // height reaches `height + BUILD_MARGIN`.
        for (size_t i = last + 1; i-- > 0 && covered < height + BUILD_MARGIN;) {
            Row& row = m_rows[i];
            if (!row.view) {
                build(i);
                if (!row.view)
                    continue;
                builtAny = true;
                const int measured = row.view->height();
                if (measured != row.height)
                    changes.emplace_back(i, measured);
                // The height is set directly rather than through `applyHeights`, so neither the
                // band nor `contentMoved` changes.
                row.height = measured;
            }
            covered += row.height + SPACING;
        }
        // A pass that built nothing ends the loop; corrected heights can shrink coverage, so up to
        // 16 passes run.
        if (!builtAny)
            break;
        // Heights are already set: lay out from the first changed row without moving the band.
        size_t from = m_rows.size();
        for (const auto& change : changes)
            from = std::min(from, change.first);
        // Relays out only when some measured height differed from the estimate.
        if (from < m_rows.size())
            relayout(from);
    }
}

int ConversationColumn::rowTop(const QString& id) const
{
    const auto found = m_index.constFind(id);
    // An unknown id gives −1.
    return found == m_index.constEnd() ? -1 : m_tops[*found];
}

int ConversationColumn::rowBottom(const QString& id) const
{
    const auto found = m_index.constFind(id);
    return found == m_index.constEnd() ? -1 : m_tops[*found] + m_rows[*found].height;
}

MessageView* ConversationColumn::view(const QString& id) const
{
    const auto found = m_index.constFind(id);
    return found == m_index.constEnd() ? nullptr : m_rows[*found].view;
}

QList<MessageView*> ConversationColumn::builtViews() const
{
    QList<MessageView*> views;
    // Views are listed in row order.
    for (const Row& row : m_rows) {
        if (row.view)
            views.append(row.view);
    }
    return views;
}

void ConversationColumn::remeasure()
{
    std::vector<std::pair<size_t, int>> changes;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        // Rows without views keep their estimates; only built views are measured again.
        if (!m_rows[i].view)
            continue;
        const int measured = measure(m_rows[i].view);
        if (measured != m_rows[i].height)
            changes.emplace_back(i, measured);
    }
    applyHeights(changes);
}
