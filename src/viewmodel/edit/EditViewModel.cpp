#include "viewmodel/edit/EditViewModel.h"

#include "client/SessionManager.h"
#include "library/Console.h"
#include "library/Logger.h"
#include "library/Pace.h"
#include "service/edit/ClipItem.h"
#include "service/edit/ErrorText.h"
#include "service/edit/FileSystem.h"
#include "service/edit/Rehearsal.h"
#include "service/edit/sample/Sample.h"
#include "viewmodel/conversation/AgentManager.h"
#include "viewmodel/edit/PlayViewModel.h"
#include "viewmodel/project/ProjectViewModel.h"

#include <QFileInfo>
#include <QPointer>

namespace {
const QString INTRO = QStringLiteral("你选择了以下素材，下面我将对这些素材进行处理\n处理步骤：\n1. "
                                     "采样分析素材片段\n2. 对素材进行加工处理\n3. 生成剪辑视频");
const QString SUMMARY_HEAD = QStringLiteral("素材采样分析结果如下：");
const QString PROCESSING = QStringLiteral("处理内容：\n- 调整视频尺寸\n- 优化视频质量\n- 生成最终视频");
const QString REVISING = QStringLiteral("正在根据您的建议调整视频...\n- 分析调整建议\n- 重新生成视频");

Message agentText(const QString& text, std::shared_ptr<AgentManager> manager)
{
    return Message(Message::newId(), MessageType::agentMessage, text, std::nullopt, std::move(manager));
}

QString statusName(ClipVizStatus status)
{
    switch (status) {
    case ClipVizStatus::staticV:
        return QStringLiteral("staticV");
    case ClipVizStatus::staticI:
        return QStringLiteral("staticI");
    case ClipVizStatus::loading:
        return QStringLiteral("loading");
    case ClipVizStatus::done:
        return QStringLiteral("done");
    case ClipVizStatus::failed:
        return QStringLiteral("failed");
    }
    return {};
}

ClipVizStatus waitingStatus(const MediaItem& item)
{
    return item.type == MediaType::video ? ClipVizStatus::staticV : ClipVizStatus::staticI;
}

} // namespace

// One run of addMediaItems: its own files, tile states and tile-grid message, so that a later
// addition or a reset never moves its tiles.
struct EditViewModel::Addition {
    QList<MediaItem> mediaItems;
    QList<ClipVizStatus> states;
    QString listingBoxMessageId;
};

EditViewModel::EditViewModel(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(dependencies)
{
    Q_ASSERT(m_deps.sample && m_deps.rehearsal && m_deps.session && m_deps.logger);
}

EditViewModel::~EditViewModel() = default;

void EditViewModel::setMessages(QList<Message> messages)
{
    m_conversation.setMessages(messages);
    emit messagesChanged();
}

void EditViewModel::setInputText(const QString& text)
{
    m_inputText = text;
    emit inputTextChanged();
}

void EditViewModel::setVizItemStates(QList<ClipVizStatus> states)
{
    m_vizItemStates = std::move(states);
    emit vizItemStatesChanged();
}

void EditViewModel::setCurrentRehearsal(std::optional<RehearsalItem> rehearsal)
{
    m_currentRehearsal = std::move(rehearsal);
    ++m_cutVersion;
    emit currentRehearsalChanged();
}

void EditViewModel::storeCut(RehearsalItem cut)
{
    setCurrentRehearsal(std::move(cut));
    m_plannedCut = m_cutVersion;
}

void EditViewModel::reset()
{
    m_epoch.advance();
    // The runs of before no longer hold up those to come.
    m_plans.clear();
    setMessages({});
    setInputText(QString());
    setVizItemStates({});
    setCurrentRehearsal(std::nullopt);
    m_plannedCut.reset();
    const bool wasRevealing = !m_pendingMessages.isEmpty();
    m_pendingMessages.clear();
    m_latestAddition.reset();
    if (m_deps.playViewModel)
        m_deps.playViewModel->reset();
    if (wasRevealing)
        emit revealFinished();
}

// ---- Reveal queue ----

void EditViewModel::addMessage(const Message& message)
{
    m_pendingMessages.append(message);
    if (m_pendingMessages.size() == 1)
        showNextMessage();
}

void EditViewModel::post(const Message& message, const Epoch::Stamp& epoch)
{
    if (epoch.isCurrent())
        addMessage(message);
}

void EditViewModel::showNextMessage()
{
    if (m_pendingMessages.isEmpty()) {
        emit revealFinished();
        return;
    }
    const Message message = m_pendingMessages.first();
    m_conversation.append(message);
    emit messagesChanged();
    if (message.type() == MessageType::agentMessage && message.agentManager())
        message.agentManager()->setStatus(AgentStatus::generating);
    // Runs on by itself; it guards the session and stops at a reset.
    reveal(message, m_epoch.stamp());
}

QCoro::Task<> EditViewModel::reveal(Message message, Epoch::Stamp epoch)
{
    // A current stamp also tells that this session still lives.
    const std::shared_ptr<AgentManager> manager = message.agentManager();
    if (message.type() == MessageType::agentMessage && manager) {
        co_await Pace::wait(0.3);
        if (!epoch.isCurrent())
            co_return;
        manager->setStatus(AgentStatus::printing);
        manager->startPrinting(message.content(), 0.2);
        co_await Pace::wait(0.4);
        if (!epoch.isCurrent())
            co_return;
        manager->setStatus(AgentStatus::listening);
    } else {
        co_await Pace::wait(0.2);
        if (!epoch.isCurrent())
            co_return;
    }
    // Only a reset takes messages out of the queue besides this, and a reset advances the epoch:
    // the first message is still the one shown here.
    m_pendingMessages.removeFirst();
    showNextMessage();
}

// ---- Tiles ----

QList<ClipVizItem> EditViewModel::createVizItems(
    const QList<MediaItem>& mediaItems, const QList<ClipVizStatus>& states)
{
    QList<ClipVizItem> tiles;
    tiles.reserve(mediaItems.size());
    for (qsizetype i = 0; i < mediaItems.size(); ++i) {
        const MediaItem& item = mediaItems.at(i);
        const ClipVizType type = item.type == MediaType::video ? ClipVizType::video : ClipVizType::image;
        tiles.append(
            ClipVizItem { type, i < states.size() ? states.at(i) : waitingStatus(item), item.fileName });
    }
    return tiles;
}

void EditViewModel::updateListingBoxItems(const Addition& addition)
{
    const QList<ClipVizItem> tiles = createVizItems(addition.mediaItems, addition.states);
    // A grid still waiting in the queue gets its states too, so it shows them when revealed.
    for (Message& pending : m_pendingMessages) {
        if (pending.id() == addition.listingBoxMessageId)
            pending.setItems(tiles);
    }
    if (const Message* shown = m_conversation.find(addition.listingBoxMessageId)) {
        Message grid = *shown;
        grid.setItems(tiles);
        m_conversation.update(grid);
        emit messagesChanged();
    }
}

void EditViewModel::progress(Addition& addition, const QString& path, ClipVizStatus status)
{
    Console::printLine(path + QLatin1Char(' ') + statusName(status));
    bool found = false;
    // A file chosen twice has two tiles; both follow it.
    for (qsizetype i = 0; i < addition.mediaItems.size(); ++i) {
        if (addition.mediaItems.at(i).path == path) {
            addition.states[i] = status;
            found = true;
        }
    }
    if (!found)
        return;
    if (m_latestAddition.get() == &addition)
        setVizItemStates(addition.states);
    updateListingBoxItems(addition);
}

void EditViewModel::stopLoading(Addition& addition)
{
    bool changed = false;
    for (qsizetype i = 0; i < addition.states.size(); ++i) {
        if (addition.states.at(i) == ClipVizStatus::loading) {
            addition.states[i] = waitingStatus(addition.mediaItems.at(i));
            changed = true;
        }
    }
    if (!changed)
        return;
    if (m_latestAddition.get() == &addition)
        setVizItemStates(addition.states);
    updateListingBoxItems(addition);
}

bool EditViewModel::isCurrentCut(quint64 cutVersion, const QString& action) const
{
    if (m_cutVersion == cutVersion)
        return true;
    logger().logError(
        QStringLiteral("EDIT"), action + QStringLiteral(" fail! a newer cut was made meanwhile"));
    return false;
}

bool EditViewModel::calledOff(
    const QPointer<EditViewModel>& self, const Epoch::Stamp& epoch, const QString& action)
{
    if (!self)
        return true;
    if (epoch.isCurrent())
        return false;
    self->logger().logInfo(QStringLiteral("EDIT"), action + QStringLiteral(" cancelled"));
    return true;
}

// ---- Context ----

std::optional<QString> EditViewModel::currentProjectId() const
{
    if (!m_deps.projectViewModel)
        return std::nullopt;
    return m_deps.projectViewModel->currentProjectId();
}

QString EditViewModel::currentUserId() const
{
    // Folders are keyed by the user's id: display names are not unique, and every guest has one.
    return m_deps.session->getUserConfig().userId();
}

Sample& EditViewModel::sample() const
{
    return *m_deps.sample;
}

Rehearsal& EditViewModel::rehearsal() const
{
    return *m_deps.rehearsal;
}

Logger& EditViewModel::logger() const
{
    return *m_deps.logger;
}

// ---- Addition ----

void EditViewModel::addMediaItems(const QList<QUrl>& urls)
{
    // Runs on by itself and never throws.
    addMediaItemsTask(urls);
}

QCoro::Task<> EditViewModel::addMediaItemsTask(QList<QUrl> urls)
{
    if (urls.isEmpty())
        co_return;
    QPointer self(this);
    const Epoch::Stamp epoch = m_epoch.stamp();
    // Its place in line, from the moment it is made: its cut is planned after the cuts of the runs
    // made before it.
    PlanQueue::Place place = m_plans.take();
    auto addition = std::make_shared<Addition>();
    // Why each chosen file is not sampled; empty for the files that are.
    QStringList refusals;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        // Something other than a file under a media name (a named pipe, a folder, a device) is
        // told like a file of no known kind; of the rest, only files that can be read take part,
        // the others are left out without a word.
        const QString irregular = FileSystem::irregularKind(url.toLocalFile());
        const QFileInfo file(url.toLocalFile());
        if (irregular.isEmpty() && (!file.isFile() || !file.isReadable()))
            continue;
        const MediaItem item = MediaItem::fromUrl(url);
        addition->mediaItems.append(item);
        if (!irregular.isEmpty())
            refusals.append(QStringLiteral("not a regular file: ") + irregular);
        else if (item.type == MediaType::unknown)
            refusals.append(QStringLiteral("not a photo or a movie"));
        else
            refusals.append(QString());
    }

    const std::optional<QString> projId = currentProjectId();
    if (!projId) {
        logger().logError(QStringLiteral("EDIT"), QStringLiteral("add media fail! no project is open"));
        post(agentText(APOLOGY, std::make_shared<AgentManager>()), epoch);
        co_return;
    }
    const QString userId = currentUserId();
    QList<ClipItem> clips;
    for (const MediaItem& item : addition->mediaItems)
        clips.append(ClipItem(item));
    // A file of no known kind (a name typed into the chooser) or no regular file is refused at the
    // door: its tile fails at once and it is neither sampled nor fitted.
    QList<ClipItem> known;
    QList<qsizetype> knownIndexes;
    for (qsizetype i = 0; i < clips.size(); ++i) {
        if (!refusals.at(i).isEmpty()) {
            logger().logError(QStringLiteral("EDIT"),
                QStringLiteral("add media: %1, left out: %2").arg(refusals.at(i), clips.at(i).origin.path));
            continue;
        }
        known.append(clips.at(i));
        knownIndexes.append(i);
    }

    post(agentText(INTRO, std::make_shared<AgentManager>()), epoch);
    // Whatever the reveal set off may have reset the session already.
    if (calledOff(self, epoch, QStringLiteral("add media")))
        co_return;

    for (qsizetype i = 0; i < addition->mediaItems.size(); ++i)
        addition->states.append(
            refusals.at(i).isEmpty() ? waitingStatus(addition->mediaItems.at(i)) : ClipVizStatus::failed);
    m_latestAddition = addition;
    setVizItemStates(addition->states);
    addition->listingBoxMessageId = Message::newId();
    post(Message(addition->listingBoxMessageId, MessageType::listingBox, QString(),
             createVizItems(addition->mediaItems, addition->states)),
        epoch);

    Sample::ProgressCallback callback = [self, epoch, addition](const QString& path, ClipVizStatus status) {
        if (!epoch.isCurrent())
            return;
        self->progress(*addition, path, status);
    };
    std::exception_ptr failure;
    try {
        known = co_await sample().batchSample(
            userId, *projId, known, std::move(callback), epoch.cancellation());
    } catch (...) {
        failure = std::current_exception();
    }
    if (calledOff(self, epoch, QStringLiteral("add media")))
        co_return;
    if (failure) {
        // The user reads only the apology; the cause goes to the log.
        logger().logError(
            QStringLiteral("EDIT"), QStringLiteral("add media fail! ") + ErrorText::of(failure));
        stopLoading(*addition);
        post(agentText(APOLOGY, std::make_shared<AgentManager>()), epoch);
        co_return;
    }

    for (qsizetype i = 0; i < known.size() && i < knownIndexes.size(); ++i)
        clips[knownIndexes.at(i)] = known.at(i);

    // Only the files whose frames are stored and described count: the others cannot be planned.
    qsizetype videos = 0;
    qsizetype images = 0;
    for (qsizetype i = 0; i < clips.size(); ++i) {
        if (addition->states.value(i) != ClipVizStatus::done)
            continue;
        if (clips.at(i).type == MediaType::video)
            ++videos;
        else if (clips.at(i).type == MediaType::image)
            ++images;
    }
    QString summary = SUMMARY_HEAD;
    if (videos > 0)
        summary += QStringLiteral("\n- 视频采样：%1个文件").arg(videos);
    if (images > 0)
        summary += QStringLiteral("\n- 图片采样：%1个文件").arg(images);
    post(agentText(summary, std::make_shared<AgentManager>()), epoch);

    QList<SublineItem> rows;
    for (qsizetype i = 0; i < clips.size(); ++i) {
        const ClipItem& clip = clips.at(i);
        // A video none of whose frames could be stored and described has no text to show.
        const QString log = clip.smplItems.isEmpty() ? QString() : clip.smplItems.first().subline;
        rows.append(SublineItem { QString::asprintf("%03lld", static_cast<long long>(i + 1)),
            clip.origin.path, log, i == 0, i == clips.size() - 1, false });
    }
    Message rowsMessage(Message::newId(), MessageType::agentMessage, QString());
    rowsMessage.setSublineItems(rows);
    post(rowsMessage, epoch);

    const auto announcer = std::make_shared<AgentManager>();
    announcer->setStatus(AgentStatus::generating);
    post(agentText(PROCESSING, announcer), epoch);

    // The planning service keeps the list it is sent for the wishes to come, so the plan is asked
    // only once nothing made before this run still plans, fits or joins.
    const bool turnCame = co_await m_plans.turn(place.id(), epoch.cancellation());
    if (calledOff(self, epoch, QStringLiteral("add media")) || !turnCame)
        co_return;
    const quint64 cutVersion = m_cutVersion;
    // Once its plan request may have left, the service may hold this run's list, whatever becomes
    // of the run; only its stored cut tells which.
    m_plannedCut.reset();

    // A chosen file that could not be fitted is not in the movie: its tile must not say done.
    Rehearsal::SkipCallback skipped = [self, epoch, addition](const QString& path) {
        if (!epoch.isCurrent())
            return;
        self->progress(*addition, path, ClipVizStatus::failed);
    };
    std::optional<RehearsalItem> cut;
    try {
        cut = co_await rehearsal().process(userId, *projId, clips, epoch.cancellation(), std::move(skipped));
    } catch (...) {
        failure = std::current_exception();
    }
    if (calledOff(self, epoch, QStringLiteral("add media")))
        co_return;
    if (!cut) {
        logger().logError(
            QStringLiteral("EDIT"), QStringLiteral("add media fail! ") + ErrorText::of(failure));
        stopLoading(*addition);
        post(agentText(APOLOGY, std::make_shared<AgentManager>()), epoch);
        co_return;
    }
    if (!isCurrentCut(cutVersion, QStringLiteral("add media"))) {
        post(agentText(APOLOGY, std::make_shared<AgentManager>()), epoch);
        co_return;
    }
    const QString videoPath = cut->finVideo.toLocalFile();
    storeCut(std::move(*cut));
    announcer->setStatus(AgentStatus::listening);
    post(Message(Message::newId(), MessageType::finVideo, QString(), std::nullopt, nullptr, videoPath,
             FIN_VIDEO_ASPECT_RATIO),
        epoch);
}

// ---- Revision ----

void EditViewModel::submitText()
{
    // Runs on by itself and never throws.
    submitTextTask();
}

QCoro::Task<> EditViewModel::submitTextTask()
{
    if (!m_currentRehearsal)
        co_return;
    QPointer self(this);
    const Epoch::Stamp epoch = m_epoch.stamp();
    // Its place in line, taken as it is made: a wish made during an addition or another wish is
    // planned after it, against the cut it leaves.
    PlanQueue::Place place = m_plans.take();
    const QString text = m_inputText;
    const QString userId = currentUserId();
    const std::optional<QString> projId = currentProjectId();
    setInputText(QString());
    post(Message(Message::newId(), MessageType::request, text), epoch);

    if (!projId) {
        logger().logError(QStringLiteral("EDIT"), QStringLiteral("revise fail! no project is open"));
        post(agentText(APOLOGY, std::make_shared<AgentManager>()), epoch);
        co_return;
    }
    const auto announcer = std::make_shared<AgentManager>();
    announcer->setStatus(AgentStatus::generating);
    post(agentText(REVISING, announcer), epoch);

    // The service plans the wish against the list it was sent last: that of the cut the runs made
    // before this one leave, read once they are done.
    const bool turnCame = co_await m_plans.turn(place.id(), epoch.cancellation());
    // Only a reset takes the cut away, and it calls this run off.
    if (calledOff(self, epoch, QStringLiteral("revise")) || !turnCame || !m_currentRehearsal)
        co_return;
    const RehearsalItem base = *m_currentRehearsal;
    const quint64 cutVersion = m_cutVersion;
    // A run since this cut's may have left the service holding another list: the wish would then
    // pick its clips by ids of that list.
    const Rehearsal::PlanContext context
        = m_plannedCut == cutVersion ? Rehearsal::PlanContext::held : Rehearsal::PlanContext::unknown;
    m_plannedCut.reset();

    std::optional<RehearsalItem> revised;
    std::exception_ptr failure;
    try {
        revised = co_await rehearsal().botUpdate(base, userId, *projId, text, epoch.cancellation(), context);
    } catch (...) {
        failure = std::current_exception();
    }
    if (calledOff(self, epoch, QStringLiteral("revise")))
        co_return;
    if (!revised) {
        logger().logError(QStringLiteral("EDIT"), QStringLiteral("revise fail! ") + ErrorText::of(failure));
        post(agentText(APOLOGY, std::make_shared<AgentManager>()), epoch);
        co_return;
    }
    if (!isCurrentCut(cutVersion, QStringLiteral("revise"))) {
        post(agentText(APOLOGY, std::make_shared<AgentManager>()), epoch);
        co_return;
    }
    const QString videoPath = revised->finVideo.toLocalFile();
    storeCut(std::move(*revised));
    post(Message(Message::newId(), MessageType::finVideo, QString(), std::nullopt, nullptr, videoPath,
             FIN_VIDEO_ASPECT_RATIO),
        epoch);
    announcer->setStatus(AgentStatus::listening);
}
