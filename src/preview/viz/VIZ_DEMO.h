#pragma once

#include "service/edit/ClipVizStatus.h"
#include "viewmodel/conversation/Message.h"

#include <QList>
#include <QWidget>

class AppOwner;
class PlayViewModel;
class PreviewConversation;
class StillCache;

// Design-time prototype of the whole conversation: twelve sample messages of
// every kind at once (assistant texts over their blank status strips, requests,
// a one-row and a several-row tile grid, two finished-video cards and a run of
// per-clip log rows). Each time it comes on screen it builds the conversation
// afresh, types the five assistant texts out together in 0.3 s and scrolls to
// the newest message, once at once and again half a second later. 576 × 800.
class VIZ_DEMO : public QWidget {
    Q_OBJECT
public:
    // Over the view models and still cache of `owner` (not owned; it must outlive the screen).
    explicit VIZ_DEMO(AppOwner& owner, QWidget* parent = nullptr);
    ~VIZ_DEMO() override;

    const QList<ClipVizStatus>& singleRowStatuses() const { return m_singleRowStatuses; }
    const QList<ClipVizStatus>& multiRowStatuses() const { return m_multiRowStatuses; }
    const QList<Message>& messages() const { return m_messages; }
    bool autoScroll() const { return m_autoScroll; }
    PreviewConversation* list() const { return m_list; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void initializeMessages();
    void scrollToNewest();
    void addPieces(const Message& message);

    StillCache& m_stills;
    PlayViewModel& m_player;
    QList<ClipVizStatus> m_singleRowStatuses;
    QList<ClipVizStatus> m_multiRowStatuses;
    QList<Message> m_messages;
    bool m_autoScroll = true;
    PreviewConversation* m_list;
};
