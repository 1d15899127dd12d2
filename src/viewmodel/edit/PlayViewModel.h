#pragma once

#include "service/edit/MediaItem.h"

#include <QMediaPlayer>
#include <QObject>
#include <QString>
#include <optional>

class Logger;
class QAudioOutput;

// The editing screen's one movie player. The finished-video card asks it to play a rough cut; the
// player column shows the player while currentItem is set and a hint otherwise; resetting the
// editing session empties it. Playback errors go to the business log. Every assignment of
// currentItem is announced, also when it stays the same. Used on the main thread.
class PlayViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QMediaPlayer* player READ player CONSTANT)
    Q_PROPERTY(bool hasCurrentItem READ hasCurrentItem NOTIFY currentItemChanged)
public:
    // logger: where playback errors go (not owned; it must outlive the view model).
    explicit PlayViewModel(Logger& logger, QObject* parent = nullptr);
    ~PlayViewModel() override;

    // Made with the view model and never replaced; only its source changes. Owned here.
    QMediaPlayer* player() const { return m_player; }
    QAudioOutput* audioOutput() const { return m_audioOutput; }
    // The media record of the movie loaded into the player; none while the player is empty.
    const std::optional<MediaItem>& currentItem() const { return m_currentItem; }
    bool hasCurrentItem() const { return m_currentItem.has_value(); }

    // Loads the movie at the local file `path` and plays it from its start, also when that movie
    // is already loaded. A file that cannot be opened (gone, a folder, unreadable) is not loaded:
    // the player is emptied as by reset() and "play video fail!" with the path and the cause goes
    // to the log. A file that opens but does not play is loaded, and its playback error logged.
    void playVideo(const QString& path);
    // Stops playback and empties the player.
    void reset();

signals:
    void currentItemChanged();

private:
    void setCurrentItem(std::optional<MediaItem> item);
    Logger& logger() const;
    // Why the file at `path` cannot be read; none when it can.
    static std::optional<QString> unreadable(const QString& path);

    Logger* m_logger;
    QMediaPlayer* m_player;
    QAudioOutput* m_audioOutput;
    std::optional<MediaItem> m_currentItem;
};
