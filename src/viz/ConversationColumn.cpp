#include "viz/ConversationColumn.h"

#include "viewmodel/conversation/AgentManager.h"
#include "viz/FinVideoItem.h"
#include "viz/RequestBox.h"
#include "viz/clip/ListingBox.h"

#include <algorithm>
#include <cmath>

namespace {
// Rough measures for rows not yet built: an assistant text line of 14-point text, the 12-point
// log text, and a log row with a 4:3 picture.
constexpr int TEXT_LINE = 20;
constexpr int TEXT_CHARACTER = 14;
constexpr int SUBLINE_ROW = 12 + 54 + 4 + 20 + 12;
constexpr int CAPTION = 20;
} // namespace

ConversationColumn::ConversationColumn(QWidget* parent)
    : QWidget(parent)
{
    // Opaque: moving it while scrolling can reuse its pixels.
    setAutoFillBackground(true);
    resize(m_width + 2 * INSET, TOP_SPACER);
}

ConversationColumn::~ConversationColumn() = default;

QString ConversationColumn::lastId() const
{
    return m_rows.empty() ? QString() : m_rows.back().message.id();
}

QList<Message> ConversationColumn::messages() const
{
    QList<Message> list;
    list.reserve(count());
    for (const Row& row : m_rows)
        list.append(row.message);
    return list;
}

void ConversationColumn::setMessages(const QList<Message>& messages)
{
    std::vector<Row> rows;
    rows.reserve(static_cast<size_t>(messages.size()));
    QHash<QString, size_t> index;
    index.reserve(messages.size());
    for (const Message& message : messages) {
        if (index.contains(message.id()))
            continue; // ids key the rows: a repeated id is drawn once
        Row row;
        const auto found = m_index.constFind(message.id());
        if (found != m_index.constEnd()) {
            Row& old = m_rows[*found];
            row.kept = old.kept;
            row.view = old.view;
            old.view = nullptr;
        }
        row.message = message;
        if (row.view) {
            row.view->setMessage(message);
            row.height = measure(row.view);
        } else {
            row.height = estimateHeight(message);
        }
        index.insert(message.id(), rows.size());
        rows.push_back(std::move(row));
    }
    for (Row& old : m_rows)
        delete old.view;
    m_rows = std::move(rows);
    m_index = std::move(index);
    relayout();
}

void ConversationColumn::appendMessage(const Message& message)
{
    if (m_index.contains(message.id())) {
        updateMessage(message);
        return;
    }
    Row row;
    row.message = message;
    row.height = estimateHeight(message);
    m_index.insert(message.id(), m_rows.size());
    m_rows.push_back(std::move(row));
    relayout(m_rows.size() - 1);
}

void ConversationColumn::updateMessage(const Message& message)
{
    const auto found = m_index.constFind(message.id());
    if (found == m_index.constEnd())
        return;
    const size_t i = *found;
    Row& row = m_rows[i];
    row.message = message;
    int height = row.height;
    if (row.view) {
        row.view->setMessage(message);
        height = measure(row.view);
    } else {
        height = estimateHeight(message);
    }
    if (height != row.height)
        applyHeights({ { i, height } });
}

void ConversationColumn::clear()
{
    for (Row& row : m_rows)
        delete row.view;
    m_rows.clear();
    m_index.clear();
    relayout();
}

int ConversationColumn::estimateHeight(const Message& message) const
{
    switch (message.type()) {
    case MessageType::request:
        return static_cast<int>(RequestBox::heightFor(message.content()));
    case MessageType::listingBox:
        return message.items() ? ListingBox::contentHeight(static_cast<int>(message.items()->size())) : 0;
    case MessageType::agentMessage: {
        int height = 0;
        if (const auto& manager = message.agentManager()) {
            const qsizetype perLine = std::max(1, (m_width - 24) / TEXT_CHARACTER);
            qsizetype lines = 0;
            for (const QStringView line : QStringView(manager->printedContent()).split(u'\n'))
                lines += std::max<qsizetype>(1, (line.size() + perLine - 1) / perLine);
            height = static_cast<int>(24 + lines * TEXT_LINE + (lines - 1) * 8);
        }
        if (const auto& rows = message.sublineItems()) {
            if (height > 0)
                height += 8;
            height += static_cast<int>(rows->size()) * SUBLINE_ROW;
        }
        return height;
    }
    case MessageType::finVideo:
        return message.videoPath() && message.aspectRatio() ? CAPTION + 8 + FinVideoItem::boxHeight : 0;
    }
    return 0;
}

int ConversationColumn::measure(MessageView* view) const
{
    if (view->hasHeightForWidth())
        return view->heightForWidth(m_width);
    return view->sizeHint().height();
}

void ConversationColumn::build(size_t index)
{
    Row& row = m_rows[index];
    row.view = new MessageView(row.message, this, row.kept);
    connect(row.view, &MessageView::playRequested, this, &ConversationColumn::playRequested);
    connect(row.view, &MessageView::resized, this, [this, view = row.view] { rowResized(view); });
    row.view->setOnScreen(false);
    const int measured = measure(row.view);
    row.view->setGeometry(m_left, m_tops[index], m_width, measured);
    row.view->show();
}

void ConversationColumn::release(Row& row)
{
    row.kept = row.view->kept();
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
        m_tops[i] = i == 0 ? TOP_SPACER + SPACING : m_tops[i - 1] + m_rows[i - 1].height + SPACING;
        if (MessageView* view = m_rows[i].view)
            view->setGeometry(m_left, m_tops[i], m_width, m_rows[i].height);
    }
    resize(std::max(width(), m_left + m_width), contentHeight());
}

int ConversationColumn::contentHeight() const
{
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
    return low;
}

void ConversationColumn::setRowGeometry(int left, int width)
{
    if ((left == m_left && width == m_width) || width <= 0)
        return;
    const bool newWidth = width != m_width;
    m_left = left;
    m_width = width;
    if (newWidth) {
        for (Row& row : m_rows)
            row.height = row.view ? measure(row.view) : estimateHeight(row.message);
    }
    relayout();
}

void ConversationColumn::applyHeights(const std::vector<std::pair<size_t, int>>& changes)
{
    if (changes.empty())
        return;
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
    if (found == m_index.constEnd() || m_rows[*found].view != view)
        return;
    const int measured = measure(view);
    if (measured == m_rows[*found].height)
        return;
    m_resizing = view;
    applyHeights({ { *found, measured } });
    m_resizing = nullptr;
}

void ConversationColumn::ensureBuilt(int top, int height)
{
    m_bandTop = top;
    m_bandHeight = height;
    // Building a row corrects its height, which can bring further rows into the band.
    for (int pass = 0; pass < 16; ++pass) {
        std::vector<std::pair<size_t, int>> changes;
        bool builtAny = false;
        const int bandTop = m_bandTop;
        for (size_t i = rowAt(bandTop - BUILD_MARGIN);
             i < m_rows.size() && m_tops[i] < bandTop + height + BUILD_MARGIN; ++i) {
            Row& row = m_rows[i];
            if (row.view)
                continue;
            build(i);
            builtAny = true;
            const int measured = row.view->height();
            if (measured != row.height)
                changes.emplace_back(i, measured);
        }
        if (!builtAny)
            break;
        applyHeights(changes);
    }

    // Far from what shows, a row keeps its height and lets its boxes go.
    const int keepTop = m_bandTop - KEEP_MARGIN;
    const int keepBottom = m_bandTop + height + KEEP_MARGIN;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        Row& row = m_rows[i];
        if (row.view && (m_tops[i] + row.height < keepTop || m_tops[i] > keepBottom))
            release(row);
    }
    markOnScreen();
}

void ConversationColumn::markOnScreen()
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (MessageView* view = m_rows[i].view) {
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
        for (size_t i = last + 1; i-- > 0 && covered < height + BUILD_MARGIN;) {
            Row& row = m_rows[i];
            if (!row.view) {
                build(i);
                builtAny = true;
                const int measured = row.view->height();
                if (measured != row.height)
                    changes.emplace_back(i, measured);
                row.height = measured;
            }
            covered += row.height + SPACING;
        }
        if (!builtAny)
            break;
        // Heights are already set: lay out from the first changed row without moving the band.
        size_t from = m_rows.size();
        for (const auto& change : changes)
            from = std::min(from, change.first);
        if (from < m_rows.size())
            relayout(from);
    }
}

int ConversationColumn::rowTop(const QString& id) const
{
    const auto found = m_index.constFind(id);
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
        if (!m_rows[i].view)
            continue;
        const int measured = measure(m_rows[i].view);
        if (measured != m_rows[i].height)
            changes.emplace_back(i, measured);
    }
    applyHeights(changes);
}
