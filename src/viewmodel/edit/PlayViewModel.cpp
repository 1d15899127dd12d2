#include "viewmodel/edit/PlayViewModel.h"

#include "library/Logger.h"

#include <QAudioOutput>
#include <QFile>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

PlayViewModel::PlayViewModel(Logger& logger, QObject* parent)
    : QObject(parent)
    , m_logger(&logger)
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

PlayViewModel::~PlayViewModel() = default;

Logger& PlayViewModel::logger() const
{
    return *m_logger;
}

std::optional<QString> PlayViewModel::unreadable(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return QStringLiteral("Is a directory");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    return std::nullopt;
}

void PlayViewModel::setCurrentItem(std::optional<MediaItem> item)
{
    m_currentItem = std::move(item);
    emit currentItemChanged();
}

void PlayViewModel::playVideo(const QString& path)
{
    // A movie that is gone (moved, deleted, unreadable) is not handed to the player: it would
    // look like playing, over the last movie's position, for good. The player is left empty.
    if (const std::optional<QString> cause = unreadable(path)) {
        reset();
        logger().logError(QStringLiteral("PLAYER"),
            QStringLiteral("play video fail! ") + path + QStringLiteral(": ") + *cause);
        return;
    }
    const QUrl url = QUrl::fromLocalFile(path);
    setCurrentItem(MediaItem::fromUrl(url));
    // Clearing first makes the player load the file afresh, so the same movie starts over.
    m_player->stop();
    m_player->setSource(QUrl());
    m_player->setSource(url);
    m_player->play();
}

void PlayViewModel::reset()
{
    m_player->stop();
    m_player->setSource(QUrl());
    setCurrentItem(std::nullopt);
}
