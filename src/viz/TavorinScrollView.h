#pragma once

#include "viewmodel/conversation/ConversationModel.h"
#include "viewmodel/conversation/Message.h"

#include <QList>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class ConversationColumn;
class EditViewModel;
class MessageView;
class PlayViewModel;
class QScrollArea;
class QScrollBar;
class StillCache;

// The conversation column of the editing screen: one MessageView per message, oldest at the top,
// 12 points apart, in a 576-point wide, lightly tinted area with a thin border and corners of
// radius 8. It keeps the newest message in view: when it comes on screen, and whenever the number
// of messages changes, it scrolls (0.3 s, easing out) until the last message's bottom edge meets
// the bottom of the visible area. Rows are keyed by message id and updated in place, one at a
// time as the session tells of each change; a row's boxes exist only while it is near the visible
// area, so long conversations stay cheap however far they are scrolled.
//
// Rows are 560 points wide whatever the style's scroll bars: a thin scroll bar runs in the right
// inset. The rows and their column are opaque and nothing lies over the visible area (the
// rounded border is drawn around it), so scrolling moves pixels instead of painting them again.
class TavorinScrollView : public QWidget {
    Q_OBJECT
public:
    // Shows `session`'s messages (none: set them with setMessages) and plays finished movies with
    // `player` (none: only playRequested tells), with the pictures of `stills`. None is owned;
    // `stills` must outlive the view.
    TavorinScrollView(
        EditViewModel* session, PlayViewModel* player, StillCache& stills, QWidget* parent = nullptr);
    ~TavorinScrollView() override;

    // The messages shown, oldest first: the session's conversation, or the list's own one once
    // set by hand with the calls below.
    QList<Message> messages() const;
    // Shows `messages` (in the list's own conversation): rows of known ids are updated in place,
    // the others made or removed.
    void setMessages(const QList<Message>& messages);
    // A new last message.
    void appendMessage(const Message& message);
    // A newer version of a message shown (same id); only its row changes.
    void updateMessage(const Message& message);
    // No messages.
    void clearMessages();
    // Whether the list scrolls to the newest message by itself (on appearing and on a change of
    // the number of messages); true by default.
    bool autoScroll() const { return m_autoScroll; }
    void setAutoScroll(bool autoScroll) { m_autoScroll = autoScroll; }

    // The visible area and its scrolling; its own scroll bars are never shown.
    QScrollArea* scrollArea() const { return m_scroll; }
    // The scroll bar shown in the right inset while the messages are taller than the area.
    QScrollBar* scrollBar() const { return m_bar; }
    ConversationColumn* column() const { return m_column; }
    // The built view of message `id`; none while its row has not been near the visible area.
    MessageView* messageView(const QString& id) const;
    // Whether a scroll to the newest message is under way.
    bool isScrolling() const { return m_scrollAnimation.state() == QAbstractAnimation::Running; }
    // The animation of that scroll (its value is the eased progress, 0 to 1), for stepping it by
    // hand.
    QVariantAnimation& scrollAnimation() { return m_scrollAnimation; }

    static constexpr int WIDTH = 576;
    // The width of every message row.
    static constexpr int ROW_WIDTH = 560;
    // The scroll's designed length, run at the app's pace (see Pace).
    static constexpr int SCROLL_MS = 300;

signals:
    // A finished-video card was clicked: the movie at `path` should play.
    void playRequested(const QString& path);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void countChanged();
    // Messages set by hand: the list shows its own conversation from now on.
    ConversationModel& ownConversation();
    void updateTint();
    void syncBar();
    void scrollToBottom(const QString& id);
    void scrolled(int value);
    void stepScroll(qreal progress);
    int viewportHeight() const;
    int maximumScroll() const;

    bool m_autoScroll = true;
    QPointer<EditViewModel> m_session;
    QPointer<PlayViewModel> m_player;
    // The conversation shown when messages are set by hand.
    ConversationModel m_ownConversation;
    QScrollArea* m_scroll;
    ConversationColumn* m_column;
    QScrollBar* m_bar;
    QVariantAnimation m_scrollAnimation;
    int m_scrollFrom = 0;
    QString m_scrollTarget;
    bool m_settingScroll = false;
};
