/*
 * Shows one message as a stack of boxes chosen by its type: a request box, a listing grid, an
 * agent text box with its subline list, or a finished-video card. `build` makes the boxes that are
 * missing and updates existing ones in place; `setMessage` first clears them all when the type or
 * content changed. The static `heightFor` computes the stacked height from the message alone, so a
 * row can be sized before its view exists. `Kept` carries a card's caption across a view that is
 * released and made again, and a layout request from any box emits `resized`.
 */
#include "viz/MessageView.h"

#include "draw/PlainFill.h"
#include "viewmodel/conversation/AgentManager.h"
#include "viz/AgentMsgInfoBox.h"
#include "viz/FinVideoItem.h"
#include "viz/RequestBox.h"
#include "viz/SublineItemList.h"
#include "viz/clip/ListingBox.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int AGENT_SPACING = 8;
} // namespace

MessageView::MessageView(const Message& message, StillCache& stills, QWidget* parent, const Kept& kept)
    : QWidget(parent)
    , m_message(message)
    , m_stills(stills)
    , m_kept(kept)
    , m_layout(new QVBoxLayout(this))
{
    // The paint event fills its whole region itself, so Qt does not need to clear behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(AGENT_SPACING);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    build();
}

MessageView::Kept MessageView::keptFor(const Message& message)
{
    Kept kept;
    // A caption is drawn only under the same condition in which `updateFinVideo` makes a card: a
    // movie path and an aspect ratio are both present.
    if (message.type() == MessageType::finVideo && message.videoPath() && message.aspectRatio())
        kept.caption = FinVideoItem::drawCaption();
    return kept;
}

int MessageView::heightFor(StillCache& stills, const Message& message, int width, const Kept& kept)
{
    switch (message.type()) {
    case MessageType::request:
        return static_cast<int>(RequestBox::heightFor(message.content()));
    case MessageType::listingBox:
        // A message without items measures 0, just as `updateListing` then shows no grid.
        return message.items() ? ListingBox::contentHeight(static_cast<int>(message.items()->size())) : 0;
    case MessageType::agentMessage: {
        int height = 0;
        int boxes = 0;
        if (const auto& manager = message.agentManager()) {
            height += AgentMsgInfoBox::heightFor(manager->printedContent(), width);
            ++boxes;
        }
        if (const auto& rows = message.sublineItems()) {
            height += SublineItemList::heightFor(stills, *rows);
            ++boxes;
        }
        // Boxes are separated by 8 points: two boxes give one gap, and one or none gives no gap.
        return height + std::max(0, boxes - 1) * AGENT_SPACING;
    }
    case MessageType::finVideo:
        if (!message.videoPath() || !message.aspectRatio())
            return 0;
        return FinVideoItem::heightFor(
            kept.caption.isEmpty() ? FinVideoItem::messages().constFirst() : kept.caption);
    }
    return 0;
}

void MessageView::setMessage(const Message& message)
{
    // The previous message is kept so its type and content can be compared with the new one.
    const Message before = m_message;
    m_message = message;
    if (message.type() != before.type() || message.content() != before.content()) {
        // If the type or content differs, every box is made anew; the request box, for example,
        // reads the content only when it is created.
        clear();
        build();
        return;
    }
    // Otherwise the existing boxes are updated in place by `build`.
    build();
}

MessageView::Kept MessageView::kept() const
{
    Kept kept = m_kept;
    // The live card's caption wins over the stored one.
    if (m_finVideo)
        kept.caption = m_finVideo->caption();
    return kept;
}

void MessageView::setOnScreen(bool onScreen)
{
    // Nothing happens when the state is unchanged; only the listing grid is told.
    if (onScreen == m_onScreen)
        return;
    m_onScreen = onScreen;
    if (m_listing)
        m_listing->setOnScreen(onScreen);
}

void MessageView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Filling the region with the window colour is what the opaque-paint attribute requires.
    PlainFill::fill(painter, event->region(), palette().color(QPalette::Window));
}

bool MessageView::event(QEvent* event)
{
    // The base handler runs first, so the layout is already redone when `resized` is sent.
    const bool handled = QWidget::event(event);
    // A box asked for a new layout (text typed, a picture arrived, tiles added).
    if (event->type() == QEvent::LayoutRequest)
        emit resized();
    return handled;
}

void MessageView::clear()
{
    // Each box is deleted; deleting a null pointer does nothing, so missing boxes are fine.
    for (QWidget* box :
        std::initializer_list<QWidget*> { m_request, m_listing, m_agentText, m_sublines, m_finVideo })
        delete box;
    m_request = nullptr;
    m_listing = nullptr;
    m_agentText = nullptr;
    m_sublines = nullptr;
    m_finVideo = nullptr;
}

void MessageView::build()
{
    switch (m_message.type()) {
    case MessageType::request:
        // The request box is made once; a change of content reaches it through the rebuild in
        // `setMessage`.
        if (!m_request) {
            m_request = new RequestBox(m_message.id(), m_message.content(), this);
            m_layout->addWidget(m_request, 0, Qt::AlignLeft);
        }
        break;
    case MessageType::listingBox:
        updateListing();
        break;
    case MessageType::agentMessage:
        updateAgentMessage();
        break;
    case MessageType::finVideo:
        updateFinVideo();
        break;
    }
    updateGeometry();
}

void MessageView::updateListing()
{
    const auto& items = m_message.items();
    if (!items) {
        // When the items are gone, the grid is removed.
        delete m_listing;
        m_listing = nullptr;
        return;
    }
    if (!m_listing) {
        m_listing = new ListingBox(*items, this);
        // A new grid starts with the view's current on-screen state.
        m_listing->setOnScreen(m_onScreen);
        m_layout->addWidget(m_listing, 0, Qt::AlignLeft);
    } else {
        m_listing->setItems(*items);
    }
    // In the conversation the grid shows all its rows; it scrolls inside only where it is given
    // less height.
    m_listing->setFixedHeight(m_listing->sizeHint().height());
}

void MessageView::updateAgentMessage()
{
    const auto& manager = m_message.agentManager();
    // A message with a different agent manager gets a new text box.
    if (m_agentText && m_agentText->agentManager() != manager) {
        delete m_agentText;
        m_agentText = nullptr;
    }
    if (manager && !m_agentText) {
        m_agentText = new AgentMsgInfoBox(m_message.content(), manager, this);
        // Inserting at index 0 keeps the text above the subline list.
        m_layout->insertWidget(0, m_agentText);
    }

    const auto& rows = m_message.sublineItems();
    if (!rows) {
        delete m_sublines;
        m_sublines = nullptr;
    } else if (m_sublines) {
        m_sublines->setItems(*rows);
    } else {
        m_sublines = new SublineItemList(*rows, m_stills, this);
        m_sublines->setObjectName(m_message.id() + QStringLiteral("-sublines"));
        // The rows span the message's width: their text column takes what the others leave, and
        // the rules of the first and the last row run across all of it.
        m_layout->addWidget(m_sublines);
    }
}

void MessageView::updateFinVideo()
{
    const auto& path = m_message.videoPath();
    const auto& ratio = m_message.aspectRatio();
    // A card exists only while both the path and the aspect ratio are present.
    if (!path || !ratio) {
        delete m_finVideo;
        m_finVideo = nullptr;
        return;
    }
    // Same movie in the same shape: the card stays, with its picture, facts and caption.
    if (m_finVideo && m_finVideo->videoPath() == *path
        && FinVideoItem::leftBarWidth(m_finVideo->aspectRatio()) == FinVideoItem::leftBarWidth(*ratio))
        return;
    if (m_finVideo)
        m_kept.caption.clear(); // another movie or shape: a card of its own
    delete m_finVideo;
    m_finVideo = new FinVideoItem(*path, *ratio, m_stills, this);
    // Made anew for the same message: the caption it showed before.
    if (!m_kept.caption.isEmpty())
        m_finVideo->setCaption(m_kept.caption);
    // The caption is recorded so that `kept()` and a later rebuild show the same one.
    m_kept.caption = m_finVideo->caption();
    // The card's play request is forwarded as this view's own signal.
    connect(m_finVideo, &FinVideoItem::playRequested, this, &MessageView::playRequested);
    m_layout->addWidget(m_finVideo);
}
