#pragma once

#include "library/Epoch.h"
#include "service/edit/ClipVizStatus.h"
#include "service/edit/MediaItem.h"
#include "service/edit/RehearsalItem.h"
#include "viewmodel/conversation/ClipVizItem.h"
#include "viewmodel/conversation/ConversationModel.h"
#include "viewmodel/conversation/Message.h"
#include "viewmodel/edit/PlanQueue.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class Logger;
class PlayViewModel;
class ProjectViewModel;
class Rehearsal;
class Sample;
class SessionManager;

// The editing session behind the editing screen: the conversation it shows, the chat input's
// text, the media tiles of the latest addition and the latest rough cut. Adding media samples the
// files, plans and renders a first cut; submitting the input revises the cut. Both tell what they
// do as a conversation of messages that a reveal queue shows one at a time: 0.2 s apart, and an
// assistant text with a presence first "generating" for 0.3 s, then typed out within 0.2 s and
// left for 0.4 s more (lengths at the app's pace, see Pace).
//
// reset() (opening or closing a project, signing out, someone else signing in) empties the session
// and the player and advances the session's epoch, which calls off what runs from before:
// additions and revisions start no further step (no upload, description, plan, fit or render; a
// render under way leaves no movie), and they and the reveals post nothing more, store no rough cut
// and touch no tile. The same happens when the session goes.
//
// The runs of a session plan one at a time, in the order they were made: the planning service
// keeps the list of described clips it was sent last and plans a wish against it. An addition
// samples and describes its files at once, beside other work, but asks for its plan, fits and joins
// only once every addition and revision made before it has made its cut or failed; a revision
// shows its request and announcement at once, then waits the same way and revises the cut that the
// runs before it left. A result never replaces a cut made after the one it was planned from. The
// session knows whether the service holds the list of the cut on screen: after a run that sent its
// plan request and ended without its cut (a reply lost, a fit or join failed, a reply naming no
// clip, a failed wish), the next wish sends the cut's own clips again before it, so a wish always
// revises the cut on screen.
//
// A file that could not be sampled shows a failed tile, and so do a file of no known kind and a
// path that is no regular file (a named pipe, a folder, a device; at once, with an ERROR line
// saying why: neither is sampled) and one the first cut was made without because it could not be
// fitted; when an addition fails, its tiles still loading go back to waiting, and the error that
// ended an addition or a revision is logged (the user reads only the apology). Every assignment of
// a property is announced, also when the value stays the same. Used on the main thread.
class EditViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<Message> messages READ messages NOTIFY messagesChanged)
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY inputTextChanged)
    Q_PROPERTY(QList<ClipVizStatus> vizItemStates READ vizItemStates NOTIFY vizItemStatesChanged)
    Q_PROPERTY(bool hasCurrentRehearsal READ hasCurrentRehearsal NOTIFY currentRehearsalChanged)
    Q_PROPERTY(bool isRevealing READ isRevealing NOTIFY revealFinished)
public:
    // What the session works with; none is owned, each must outlive the session. The workers, the
    // session store and the logger must be given; left out, projectViewModel and playViewModel are
    // none (no project is open, no player to reset).
    struct Dependencies {
        ProjectViewModel* projectViewModel = nullptr;
        PlayViewModel* playViewModel = nullptr;
        Sample* sample = nullptr;
        Rehearsal* rehearsal = nullptr;
        SessionManager* session = nullptr;
        Logger* logger = nullptr;
    };

    // The apology that ends a failed addition or revision.
    static inline const QString APOLOGY = QStringLiteral("非常抱歉，好像发生了点问题，请稍后重试一下～");
    // The aspect ratio every finished-video card is drawn in.
    static constexpr double FIN_VIDEO_ASPECT_RATIO = 0.8;

    explicit EditViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~EditViewModel() override;

    // The revealed conversation, oldest first.
    const QList<Message>& messages() const { return m_conversation.messages(); }
    // The same as a model that tells each change by message id: what the conversation list shows.
    const ConversationModel& conversation() const { return m_conversation; }
    // The chat input's text, bound two-way by the chat input.
    const QString& inputText() const { return m_inputText; }
    void setInputText(const QString& text);
    // One tile state per file of the latest addition, in the order the files were chosen.
    const QList<ClipVizStatus>& vizItemStates() const { return m_vizItemStates; }
    // The latest rough cut, the base of the next revision; none before the first one.
    const std::optional<RehearsalItem>& currentRehearsal() const { return m_currentRehearsal; }
    bool hasCurrentRehearsal() const { return m_currentRehearsal.has_value(); }
    // Whether messages still wait for (or are in) their reveal.
    bool isRevealing() const { return !m_pendingMessages.isEmpty(); }

    // Empties the conversation, the input, the tiles, the media list, the rough cut and the reveal
    // queue, and resets the player. Runs still going on are called off.
    void reset();

    // Starts an addition of the chosen files and returns at once; nothing for an empty list.
    void addMediaItems(const QList<QUrl>& urls);
    // The addition itself: ends when its last message is posted (not yet revealed). Never throws.
    QCoro::Task<> addMediaItemsTask(QList<QUrl> urls);
    // Sends the input as a wish to revise the current rough cut: with a cut, empties the input and
    // posts the request at once, then starts the revision and returns. Without a cut nothing
    // happens.
    void submitText();
    // The same, ending when the revision's last message is posted. Never throws.
    QCoro::Task<> submitTextTask();

signals:
    // Any change of the list.
    void messagesChanged();
    void inputTextChanged();
    void vizItemStatesChanged();
    void currentRehearsalChanged();
    // The reveal queue became empty.
    void revealFinished();

private:
    struct Addition;

    void setMessages(QList<Message> messages);
    void setVizItemStates(QList<ClipVizStatus> states);
    void setCurrentRehearsal(std::optional<RehearsalItem> rehearsal);
    // Makes `cut`, whose plan exchange was the last to reach the planning service, the current one.
    void storeCut(RehearsalItem cut);
    void addMessage(const Message& message);
    // Posts `message` for the run of `epoch` unless the run was called off.
    void post(const Message& message, const Epoch::Stamp& epoch);
    void showNextMessage();
    QCoro::Task<> reveal(Message message, Epoch::Stamp epoch);
    static QList<ClipVizItem> createVizItems(
        const QList<MediaItem>& mediaItems, const QList<ClipVizStatus>& states);
    void updateListingBoxItems(const Addition& addition);
    void progress(Addition& addition, const QString& path, ClipVizStatus status);
    // Tiles of `addition` still loading go back to waiting: their files' sampling was called off.
    void stopLoading(Addition& addition);
    // Whether no cut was stored since the one of `cutVersion` (m_cutVersion at the time): a
    // result planned from it may replace it; otherwise the run fails, logged under `action`.
    bool isCurrentCut(quint64 cutVersion, const QString& action) const;
    // Whether the run of `epoch` was called off (or the session is gone); logs that it was.
    static bool calledOff(
        const QPointer<EditViewModel>& self, const Epoch::Stamp& epoch, const QString& action);
    std::optional<QString> currentProjectId() const;
    QString currentUserId() const;
    Sample& sample() const;
    Rehearsal& rehearsal() const;
    Logger& logger() const;

    Dependencies m_deps;
    ConversationModel m_conversation;
    QString m_inputText;
    QList<ClipVizStatus> m_vizItemStates;
    std::optional<RehearsalItem> m_currentRehearsal;
    // Counts every change of the current cut.
    quint64 m_cutVersion = 0;
    // The m_cutVersion of the cut whose list the planning service holds; none when that is not
    // known: a run's plan request may have reached it since, and the run made no cut.
    std::optional<quint64> m_plannedCut;
    QList<Message> m_pendingMessages;
    // The latest addition since the last reset: its files, tile states and tile-grid message.
    // vizItemStates mirrors its states.
    std::shared_ptr<Addition> m_latestAddition;
    // Advanced by reset(); a run or reveal whose stamp is stale after a wait stops there, and the
    // workers a run handed the stamp's cancellation stop at their next step.
    Epoch m_epoch;
    // The additions and revisions in the order they were made, each planning in its turn; a reset
    // empties it with the epoch.
    PlanQueue m_plans;
};
