/*
 * Shows the whole sample conversation at once and rebuilds it each time the screen is shown.
 * showEvent runs initializeMessages, which builds the messages from tile states chosen at
 * construction, refills the list through addPieces and starts every assistant text typing.
 * showEvent then schedules another scroll to the newest message half a second later. addPieces
 * turns one message into zero, one or two list pieces, depending on its type.
 */
#include "preview/viz/VIZ_DEMO.h"

#include "library/Pace.h"
#include "preview/PreviewConversation.h"
#include "preview/PreviewEnvironment.h"
#include "preview/PreviewSamples.h"
#include "preview/viz/StatusUnderText.h"
#include "viewmodel/AppOwner.h"
#include "viewmodel/conversation/AgentManager.h"
#include "viz/AgentMsgInfoBox.h"
#include "viz/AgentStatusBox.h"
#include "viz/FinVideoItem.h"
#include "viz/RequestBox.h"
#include "viz/SublineItemView.h"
#include "viz/clip/ListingBox.h"

#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int MIN_TILES = 6;
constexpr int MAX_TILES = 31;
constexpr double TYPING_TIME = 0.3;
constexpr double SCROLL_DELAY = 0.5;
constexpr double SCROLL_TIME = 0.3;
} // namespace

VIZ_DEMO::VIZ_DEMO(AppOwner& owner, QWidget* parent)
    : QWidget(parent)
    , m_stills(owner.stills())
    , m_player(owner.viewModels().playViewModel())
    , m_singleRowStatuses(PreviewSamples::singleRowStatuses())
    , m_multiRowStatuses(PreviewSamples::cycledStatuses(PreviewEnvironment::uniformInt(MIN_TILES, MAX_TILES)))
    , m_list(new PreviewConversation)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list, 0, Qt::AlignCenter);
}

VIZ_DEMO::~VIZ_DEMO() = default;

void VIZ_DEMO::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shows that the window system makes on its own do not rebuild the conversation.
    if (event->spontaneous())
        return;
    initializeMessages();
    // Tied to this screen: a step that falls due after it is gone does nothing.
    QTimer::singleShot(Pace::ms(SCROLL_DELAY), this, &VIZ_DEMO::scrollToNewest);
}

void VIZ_DEMO::initializeMessages()
{
    // The tiles take the states as they are now; later changes of the lists
    // change no tile.
    const QList<ClipVizItem> singleRow = PreviewSamples::singleRowItems(m_singleRowStatuses);
    const QList<ClipVizItem> multiRow = PreviewSamples::multiRowItems(m_multiRowStatuses);
    // The count from before the rebuild decides the immediate scroll. The first showing goes from
    // 0 to twelve messages and scrolls at once; a later showing that yields the same count skips
    // it and relies on the delayed scroll.
    const qsizetype previousCount = m_messages.size();
    m_messages = PreviewSamples::conversation(singleRow, multiRow, true);
    // Emptied before refilling, so a new showing does not list a message twice.
    m_list->clear();
    for (const Message& message : std::as_const(m_messages))
        addPieces(message);
    if (m_messages.size() != previousCount && m_autoScroll)
        scrollToNewest();
    // All assistant texts start typing in the same pass, after every piece is in the list.
    for (const Message& message : std::as_const(m_messages)) {
        if (message.type() == MessageType::agentMessage && message.agentManager())
            message.agentManager()->startPrinting(message.content(), TYPING_TIME);
    }
}

void VIZ_DEMO::scrollToNewest()
{
    // An empty conversation has no newest message, so nothing scrolls.
    if (!m_messages.isEmpty())
        m_list->scrollToBottomOf(m_messages.last().id(), SCROLL_TIME);
}

void VIZ_DEMO::addPieces(const Message& message)
{
    switch (message.type()) {
    case MessageType::request:
        m_list->append(message.id(), new RequestBox(message.id(), message.content()));
        break;
    case MessageType::listingBox:
        if (message.items())
            m_list->append(message.id(), new ListingBox(*message.items()));
        break;
    case MessageType::agentMessage:
        // An assistant message can add two pieces under the same id: its text box and, when it has
        // subline items, the rows.
        if (message.agentManager()) {
            // The text box over a status strip that always reads as idle.
            m_list->append(message.id(),
                new StatusUnderText(new AgentStatusBox(AgentStatus::listening, 0),
                    new AgentMsgInfoBox(message.content(), message.agentManager())));
        }
        if (message.sublineItems()) {
            auto* rows = new QWidget;
            // The rows keep their 546 points, centred on the 544-point column and running a point
            // past it on each side, rather than widening the column for every other piece.
            rows->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            auto* column = new QVBoxLayout(rows);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            for (const SublineItem& item : *message.sublineItems())
                column->addWidget(new SublineItemView(item, m_stills), 0, Qt::AlignHCenter);
            m_list->append(message.id(), rows);
        }
        break;
    // As in the listing case, a video message without both a path and a ratio adds no piece.
    case MessageType::finVideo:
        if (message.videoPath() && message.aspectRatio()) {
            auto* card = new FinVideoItem(*message.videoPath(), *message.aspectRatio(), m_stills, nullptr,
                &PreviewEnvironment::random());
            QObject::connect(card, &FinVideoItem::playRequested, &m_player, &PlayViewModel::playVideo);
            m_list->append(message.id(), card);
        }
        break;
    }
}
