#include "viewmodel/edit/PlayViewModel.h"

#include "library/Logger.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

PlayViewModel::PlayViewModel(Logger* logger, QObject* parent)
    : QObject(parent)
    , m_logger(logger)
    , m_player(new QMediaPlayer(this))
    , m_audioOutput(new QAudioOutput(this))
{
    m_player->setAudioOutput(m_audioOutput);
    connect(m_player, &QMediaPlayer::errorOccurred, this,
        [this](QMediaPlayer::Error error, const QString& errorString) {
            if (error == QMediaPlayer::NoError)
                return;
            Logger& log = m_logger ? *m_logger : Logger::biz();
            log.logError(QStringLiteral("PLAYER"),
                QStringLiteral("play video fail! ") + m_player->source().toLocalFile() + QStringLiteral(": ")
                    + errorString);
        });
}

PlayViewModel::~PlayViewModel() = default;

void PlayViewModel::setCurrentItem(std::optional<MediaItem> item)
{
    m_currentItem = std::move(item);
    emit currentItemChanged();
}

void PlayViewModel::playVideo(const QString& path)
{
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
