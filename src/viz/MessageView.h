#pragma once

#include "viewmodel/conversation/Message.h"

#include <QWidget>

class AgentMsgInfoBox;
class FinVideoItem;
class ListingBox;
class QVBoxLayout;
class RequestBox;
class StillCache;
class SublineItemList;

// One conversation message, drawn by its kind at the leading edge of the full width: a request
// as a request box, a listing as the tile grid, an assistant message as its typed text above its
// per-clip rows (8 points apart), a finished movie as its card. A field the kind needs that the
// message lacks draws nothing in its place. A newer version of the same message (same id)
// updates the boxes in place, so their own state (pictures, a card's facts and caption) stays.
// It paints its own background (its palette's window colour), so it is opaque.
class MessageView : public QWidget {
    Q_OBJECT
public:
    // What a view's boxes must show again when the view is made anew for the same message: the
    // finished-video card's caption.
    struct Kept {
        QString caption;
    };

    // `stills` (not owned) gives the boxes' pictures and must outlive the view.
    MessageView(const Message& message, StillCache& stills, QWidget* parent = nullptr, const Kept& kept = {});

    // What a view made for `message` keeps from the start: a finished-video card's caption, drawn
    // now, so that its height is known before the card is made.
    static Kept keptFor(const Message& message);
    // The height of a view of `message` at `width` that keeps `kept`, as its boxes measure it
    // (pictures as `stills` holds them now), without making it.
    static int heightFor(StillCache& stills, const Message& message, int width, const Kept& kept);

    const Message& message() const { return m_message; }
    const QString& messageId() const { return m_message.id(); }
    void setMessage(const Message& message);
    Kept kept() const;
    // Whether the view crosses the visible part of its list: animations that only decorate (a
    // tile's spinner) run only while it does. True until told otherwise.
    void setOnScreen(bool onScreen);
    bool isOnScreen() const { return m_onScreen; }

    RequestBox* requestBox() const { return m_request; }
    ListingBox* listingBox() const { return m_listing; }
    AgentMsgInfoBox* agentMsgInfoBox() const { return m_agentText; }
    SublineItemList* sublineItemList() const { return m_sublines; }
    FinVideoItem* finVideoItem() const { return m_finVideo; }

signals:
    // A finished-video card was clicked.
    void playRequested(const QString& path);
    // The boxes were laid out again: the view's height may have changed.
    void resized();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    void clear();
    void updateListing();
    void updateAgentMessage();
    void updateFinVideo();

    Message m_message;
    StillCache& m_stills;
    Kept m_kept;
    bool m_onScreen = true;
    QVBoxLayout* m_layout;
    RequestBox* m_request = nullptr;
    ListingBox* m_listing = nullptr;
    AgentMsgInfoBox* m_agentText = nullptr;
    SublineItemList* m_sublines = nullptr;
    FinVideoItem* m_finVideo = nullptr;
};
