/*
 * Replays a sample conversation one message at a time, with each showing starting a fresh chain of
 * single-shot timers. appear rebuilds the messages from tile states chosen at construction and
 * schedules printNextMessage. That step lists a message, asks visibleCountChanged to scroll to it,
 * starts it typing if it is an assistant text, and schedules the next index. Every step carries
 * its showing's Epoch stamp and stops once a later showing has advanced the Epoch.
 */
#include "preview/viz/TavorinScrollViewPreview.h"

#include "library/Pace.h"
#include "preview/PreviewConversation.h"
#include "preview/PreviewEnvironment.h"
#include "preview/PreviewSamples.h"
#include "viewmodel/AppOwner.h"
#include "viewmodel/conversation/AgentManager.h"
#include "viz/AgentMsgInfoBox.h"
#include "viz/FinVideoItem.h"
#include "viz/RequestBox.h"
#include "viz/clip/ListingBox.h"

#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int MIN_TILES = 6;
constexpr int MAX_TILES = 31;
constexpr double FIRST_DELAY = 0.5;
constexpr double AFTER_TEXT = 0.8;
constexpr double AFTER_OTHER = 0.5;
constexpr double TYPING_TIME = 0.3;
constexpr double SCROLL_DELAY = 0.5;
constexpr double SCROLL_TIME = 0.3;
} // namespace

TavorinScrollViewPreview::TavorinScrollViewPreview(AppOwner& owner, QWidget* parent)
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

TavorinScrollViewPreview::~TavorinScrollViewPreview() = default;

void TavorinScrollViewPreview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        appear();
}

void TavorinScrollViewPreview::appear()
{
    // A new showing replays the conversation from the start: the list is emptied
    // and the steps still pending from an earlier showing are dropped, so no
    // message is listed twice.
    m_showings.advance();
    const Epoch::Stamp showing = m_showings.stamp();
    m_visibleMessages.clear();
    m_list->clear();
    m_messages = PreviewSamples::conversation(PreviewSamples::singleRowItems(m_singleRowStatuses),
        PreviewSamples::multiRowItems(m_multiRowStatuses), false);
    // The widget is the timer's context, so Qt drops the step if the screen is destroyed first.
    QTimer::singleShot(Pace::ms(FIRST_DELAY), this, [this, showing] { printNextMessage(0, showing); });
}

void TavorinScrollViewPreview::printNextMessage(qsizetype index, const Epoch::Stamp& showing)
{
    // A stale stamp, or an index past the last message, ends the chain, since nothing else
    // schedules a step.
    if (!showing.isCurrent() || index >= m_messages.size())
        return;
    const Message& message = m_messages.at(index);
    m_visibleMessages.append(message);
    // A message that pieceFor cannot build still counts as visible but adds nothing to the list.
    if (QWidget* piece = pieceFor(message))
        m_list->append(message.id(), piece);
    visibleCountChanged();
    // Timing: if the first message, shown at 0.5 s, is an assistant text, the next one comes at
    // 1.3 s; for any other kind it comes at 1.0 s.
    double next = AFTER_OTHER;
    if (message.type() == MessageType::agentMessage) {
        if (message.agentManager())
            message.agentManager()->startPrinting(message.content(), TYPING_TIME);
        next = AFTER_TEXT;
    }
    QTimer::singleShot(
        Pace::ms(next), this, [this, index, showing] { printNextMessage(index + 1, showing); });
}

void TavorinScrollViewPreview::visibleCountChanged()
{
    if (m_visibleMessages.isEmpty())
        return;
    // The message that is last now, even if another comes during the wait.
    const QString id = m_visibleMessages.last().id();
    QTimer::singleShot(
        Pace::ms(SCROLL_DELAY), this, [this, id] { m_list->scrollToBottomOf(id, SCROLL_TIME); });
}

QWidget* TavorinScrollViewPreview::pieceFor(const Message& message) const
{
    switch (message.type()) {
    case MessageType::request:
        return new RequestBox(message.id(), message.content());
    case MessageType::listingBox:
        // Each case returns null when the message lacks the data its piece needs, such as a
        // listing's items.
        return message.items() ? new ListingBox(*message.items()) : nullptr;
    case MessageType::agentMessage:
        return message.agentManager() ? new AgentMsgInfoBox(message.content(), message.agentManager())
                                      : nullptr;
    case MessageType::finVideo:
        if (message.videoPath() && message.aspectRatio()) {
            auto* card = new FinVideoItem(*message.videoPath(), *message.aspectRatio(), m_stills, nullptr,
                &PreviewEnvironment::random());
            QObject::connect(card, &FinVideoItem::playRequested, &m_player, &PlayViewModel::playVideo);
            return card;
        }
        return nullptr;
    }
    // Reached only for a type value outside the listed cases.
    return nullptr;
}
