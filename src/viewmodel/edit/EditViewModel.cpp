#include "viewmodel/edit/EditViewModel.h"

#include "client/SessionManager.h"
#include "library/Logger.h"
#include "library/Pace.h"
#include "service/edit/ClipItem.h"
#include "service/edit/Rehearsal.h"
#include "service/edit/sample/Sample.h"
#include "viewmodel/edit/PlayViewModel.h"
#include "viewmodel/project/ProjectViewModel.h"
#include "viz/model/AgentManager.h"

#include <QFileInfo>
#include <QPointer>
#include <cstdio>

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
    }
    return {};
}

} // namespace

// One run of addMediaItems: its own files, tile states and tile-grid message, so that a later
// addition or a reset never moves its tiles.
struct EditViewModel::Addition {
    QList<MediaItem> mediaItems;
    QList<ClipVizStatus> states;
    QString listingBoxMessageId;
};

EditViewModel::EditViewModel(QObject* parent)
    : EditViewModel(Dependencies(), parent)
{
}

EditViewModel::EditViewModel(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(dependencies)
    , m_sampleShared(dependencies.sample ? dependencies.sample : &Sample::shared())
{
}

EditViewModel::~EditViewModel() = default;

void EditViewModel::setMessages(QList<Message> messages)
{
    m_messages = std::move(messages);
    if (m_messages.isEmpty())
        emit messagesCleared();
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
    emit currentRehearsalChanged();
}

void EditViewModel::reset()
{
    m_epoch.advance();
    setMessages({});
    setInputText(QString());
    setVizItemStates({});
    setCurrentRehearsal(std::nullopt);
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

void EditViewModel::showNextMessage()
{
    if (m_pendingMessages.isEmpty()) {
        emit revealFinished();
        return;
    }
    const Message message = m_pendingMessages.first();
    m_messages.append(message);
    emit messageAppended(int(m_messages.size() - 1));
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
        const ClipVizStatus fallback
            = type == ClipVizType::video ? ClipVizStatus::staticV : ClipVizStatus::staticI;
        tiles.append(ClipVizItem { type, i < states.size() ? states.at(i) : fallback, item.fileName });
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
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        if (m_messages.at(i).id() == addition.listingBoxMessageId) {
            m_messages[i].setItems(tiles);
            emit messageUpdated(int(i));
            emit messagesChanged();
            return;
        }
    }
}

void EditViewModel::progress(Addition& addition, const QString& path, ClipVizStatus status)
{
    std::printf("%s %s\n", qUtf8Printable(path), qUtf8Printable(statusName(status)));
    std::fflush(stdout);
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
    const SessionManager& session = m_deps.session ? *m_deps.session : SessionManager::shared();
    return session.getUserConfig().userId();
}

Rehearsal& EditViewModel::rehearsal() const
{
    return m_deps.rehearsal ? *m_deps.rehearsal : Rehearsal::shared();
}

Logger& EditViewModel::logger() const
{
    return m_deps.logger ? *m_deps.logger : Logger::biz();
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
    auto addition = std::make_shared<Addition>();
    for (const QUrl& url : urls) {
        // Only files that can be read take part; the others are left out without a word.
        const QFileInfo file(url.toLocalFile());
        if (!url.isLocalFile() || !file.isFile() || !file.isReadable())
            continue;
        addition->mediaItems.append(MediaItem::fromUrl(url));
    }

    const std::optional<QString> projId = currentProjectId();
    if (!projId) {
        logger().logError(QStringLiteral("EDIT"), QStringLiteral("add media fail! no project is open"));
        addMessage(agentText(APOLOGY, std::make_shared<AgentManager>()));
        co_return;
    }
    const QString userId = currentUserId();
    QList<ClipItem> clips;
    for (const MediaItem& item : addition->mediaItems)
        clips.append(ClipItem(item));

    addMessage(agentText(INTRO, std::make_shared<AgentManager>()));

    for (const MediaItem& item : addition->mediaItems)
        addition->states.append(
            item.type == MediaType::video ? ClipVizStatus::staticV : ClipVizStatus::staticI);
    m_latestAddition = addition;
    setVizItemStates(addition->states);
    addition->listingBoxMessageId = Message::newId();
    addMessage(Message(addition->listingBoxMessageId, MessageType::listingBox, QString(),
        createVizItems(addition->mediaItems, addition->states)));

    Sample::ProgressCallback callback = [self, epoch, addition](const QString& path, ClipVizStatus status) {
        if (!epoch.isCurrent())
            return;
        self->progress(*addition, path, status);
    };
    bool sampled = false;
    try {
        clips = co_await m_sampleShared->batchSample(userId, *projId, clips, std::move(callback));
        sampled = true;
    } catch (...) {
        // The worker has logged the cause; the conversation ends in the apology.
    }
    if (!epoch.isCurrent())
        co_return;
    if (!sampled) {
        addMessage(agentText(APOLOGY, std::make_shared<AgentManager>()));
        co_return;
    }

    qsizetype videos = 0;
    qsizetype images = 0;
    for (const ClipItem& clip : clips) {
        if (clip.type == MediaType::video)
            ++videos;
        else if (clip.type == MediaType::image)
            ++images;
    }
    QString summary = SUMMARY_HEAD;
    if (videos > 0)
        summary += QStringLiteral("\n- 视频采样：%1个文件").arg(videos);
    if (images > 0)
        summary += QStringLiteral("\n- 图片采样：%1个文件").arg(images);
    addMessage(agentText(summary, std::make_shared<AgentManager>()));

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
    addMessage(rowsMessage);

    const auto announcer = std::make_shared<AgentManager>();
    announcer->setStatus(AgentStatus::generating);
    addMessage(agentText(PROCESSING, announcer));

    std::optional<RehearsalItem> cut;
    try {
        cut = co_await rehearsal().process(userId, *projId, clips);
    } catch (...) {
        // The composer has logged the cause.
    }
    if (!epoch.isCurrent())
        co_return;
    if (!cut) {
        addMessage(agentText(APOLOGY, std::make_shared<AgentManager>()));
        co_return;
    }
    const QString videoPath = cut->finVideo.toLocalFile();
    setCurrentRehearsal(std::move(cut));
    announcer->setStatus(AgentStatus::listening);
    addMessage(Message(Message::newId(), MessageType::finVideo, QString(), std::nullopt, nullptr, videoPath,
        FIN_VIDEO_ASPECT_RATIO));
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
    const Epoch::Stamp epoch = m_epoch.stamp();
    const RehearsalItem base = *m_currentRehearsal;
    const QString text = m_inputText;
    const QString userId = currentUserId();
    const std::optional<QString> projId = currentProjectId();
    setInputText(QString());
    addMessage(Message(Message::newId(), MessageType::request, text));

    if (!projId) {
        logger().logError(QStringLiteral("EDIT"), QStringLiteral("revise fail! no project is open"));
        addMessage(agentText(APOLOGY, std::make_shared<AgentManager>()));
        co_return;
    }
    const auto announcer = std::make_shared<AgentManager>();
    announcer->setStatus(AgentStatus::generating);
    addMessage(agentText(REVISING, announcer));

    std::optional<RehearsalItem> revised;
    try {
        revised = co_await rehearsal().botUpdate(base, userId, *projId, text);
    } catch (...) {
        // The composer has logged the cause.
    }
    if (!epoch.isCurrent())
        co_return;
    if (!revised) {
        addMessage(agentText(APOLOGY, std::make_shared<AgentManager>()));
        co_return;
    }
    const QString videoPath = revised->finVideo.toLocalFile();
    setCurrentRehearsal(std::move(revised));
    addMessage(Message(Message::newId(), MessageType::finVideo, QString(), std::nullopt, nullptr, videoPath,
        FIN_VIDEO_ASPECT_RATIO));
    announcer->setStatus(AgentStatus::listening);
}
