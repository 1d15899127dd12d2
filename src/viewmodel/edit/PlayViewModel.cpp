#include "viewmodel/edit/PlayViewModel.h"

#include "library/DomainError.h"
#include "library/Logger.h"
#include "library/OffThread.h"
#include "media/read/InputFile.h"
#include "media/read/SourceFile.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>
#include <exception>

namespace {
// The cause of a failure to open `path`, without the step that names the path again.
QString causeOf(const DomainError& error, const QString& path)
{
    const QString step = QStringLiteral("open ") + path + QStringLiteral(": ");
    const QString& text = error.description();
    return text.startsWith(step) ? text.mid(step.size()) : text;
}
} // namespace

PlayViewModel::PlayViewModel(Logger& logger, QThreadPool& reads, std::function<bool()> quit, QObject* parent)
    : QObject(parent)
    , m_logger(&logger)
    , m_reads(&reads)
    , m_quit(std::move(quit))
    , m_player(new QMediaPlayer(this))
    , m_audioOutput(new QAudioOutput(this))
{
    m_player->setAudioOutput(m_audioOutput);
    connect(m_player, &QMediaPlayer::errorOccurred, this,
        [this](QMediaPlayer::Error error, const QString& errorString) {
            if (error == QMediaPlayer::NoError)
                return;
            this->logger().logError(QStringLiteral("PLAYER"),
                QStringLiteral("play video fail! ") + m_player->source().toLocalFile() + QStringLiteral(": ")
                    + errorString);
        });
}

PlayViewModel::~PlayViewModel()
{
    m_opening.cancel();
}

void PlayViewModel::nextAsk()
{
    ++m_asks;
    m_opening.cancel();
    m_opening = Cancellation();
}

Logger& PlayViewModel::logger() const
{
    return *m_logger;
}

void PlayViewModel::setCurrentItem(std::optional<MediaItem> item)
{
    m_currentItem = std::move(item);
    emit currentItemChanged();
}

void PlayViewModel::playVideo(const QString& path)
{
    nextAsk();
    const quint64 ask = m_asks;
    // A movie that is gone (moved, deleted, unreadable, no regular file) is not handed to the
    // player: it would look like playing, over the last movie's position, for good. Told at once,
    // from what the file system says of the path.
    if (const std::optional<MediaError> problem = SourceFile::problem(path)) {
        refuse(path, causeOf(*problem, path));
        return;
    }
    // Whether it is a movie the file itself tells: opened off the main thread. The opening stops
    // once another movie is asked for, or at the quit.
    auto stop = [opening = m_opening, quit = m_quit] { return opening.isCancelled() || (quit && quit()); };
    struct Opened {
        bool stopped = false; // a later ask wins, or the app quits: nothing to load or tell
        std::optional<QString> cause;
    };
    auto open = [path, stop = std::move(stop)]() -> Opened {
        try {
            const InputFile movie(path, InputFile::Probe::quick, InputFile::Damage::tolerate,
                AVMEDIA_TYPE_UNKNOWN, { stop, nullptr });
            return {};
        } catch (const Cancellation::Cancelled&) {
            return { true, std::nullopt };
        } catch (const DomainError& error) {
            return { false, causeOf(error, path) };
        } catch (const std::exception& error) {
            return { false, QString::fromUtf8(error.what()) };
        }
    };
    auto opened = [this, path, ask](const Opened& result) {
        if (ask != m_asks || result.stopped)
            return; // another movie was asked for, or the player was reset
        if (result.cause)
            refuse(path, *result.cause);
        else
            load(path);
    };
    OffThread::run(m_reads, this, std::move(open), std::move(opened));
}

void PlayViewModel::load(const QString& path)
{
    const QUrl url = QUrl::fromLocalFile(path);
    setCurrentItem(MediaItem::fromUrl(url));
    // Clearing first makes the player load the file afresh, so the same movie starts over.
    m_player->stop();
    m_player->setSource(QUrl());
    m_player->setSource(url);
    m_player->play();
}

void PlayViewModel::refuse(const QString& path, const QString& cause)
{
    reset();
    logger().logError(
        QStringLiteral("PLAYER"), QStringLiteral("play video fail! ") + path + QStringLiteral(": ") + cause);
}

void PlayViewModel::reset()
{
    nextAsk();
    m_player->stop();
    m_player->setSource(QUrl());
    setCurrentItem(std::nullopt);
}
