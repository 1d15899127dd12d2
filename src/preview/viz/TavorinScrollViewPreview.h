#pragma once

#include "library/Epoch.h"
#include "service/edit/ClipVizStatus.h"
#include "viewmodel/conversation/Message.h"

#include <QList>
#include <QWidget>

class AppOwner;
class PlayViewModel;
class PreviewConversation;
class StillCache;

// Design-time screen of a conversation's pacing: a fixed sample conversation of
// ten messages (assistant texts, requests, two tile grids and a finished-video
// card) revealed one at a time, each assistant text typed out in 0.3 s, and
// each new message scrolled into view half a second after it appears. 576 ×
// 800.
//
// Each time it comes on screen the conversation starts over from an empty list,
// so a message is never listed twice; steps of an earlier showing, or of a
// screen that is gone, do nothing.
class TavorinScrollViewPreview : public QWidget {
    Q_OBJECT
public:
    // Over the view models and still cache of `owner` (not owned; it must outlive the screen).
    explicit TavorinScrollViewPreview(AppOwner& owner, QWidget* parent = nullptr);
    ~TavorinScrollViewPreview() override;

    const QList<ClipVizStatus>& singleRowStatuses() const { return m_singleRowStatuses; }
    const QList<ClipVizStatus>& multiRowStatuses() const { return m_multiRowStatuses; }
    // The whole sample conversation, and the part of it shown so far, in order.
    const QList<Message>& messages() const { return m_messages; }
    const QList<Message>& visibleMessages() const { return m_visibleMessages; }
    PreviewConversation* list() const { return m_list; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void appear();
    void printNextMessage(qsizetype index, const Epoch::Stamp& showing);
    void visibleCountChanged();
    QWidget* pieceFor(const Message& message) const;

    StillCache& m_stills;
    PlayViewModel& m_player;
    QList<ClipVizStatus> m_singleRowStatuses;
    QList<ClipVizStatus> m_multiRowStatuses;
    QList<Message> m_messages;
    QList<Message> m_visibleMessages;
    PreviewConversation* m_list;
    // A new showing starts the conversation over; steps of an earlier one are dropped.
    Epoch m_showings;
};
