#pragma once

#include "library/Cancellation.h"
#include "service/edit/MediaItem.h"

#include <QMediaPlayer>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class Logger;
class QAudioOutput;
class QThreadPool;

// The editing screen's one movie player. The finished-video card asks it to play a rough cut; the
// player column shows the player while currentItem is set and a hint otherwise; resetting the
// editing session empties it. Playback errors go to the business log. Every assignment of
// currentItem is announced, also when it stays the same. Used on the main thread.
//
// The player reads only what the media readers read: a movie is handed to it once it has opened
// as a media file (InputFile) off the main thread, so a manifest or playlist under a movie's name
// (which the player's own demuxers would follow to other files) is never played.
class PlayViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QMediaPlayer* player READ player CONSTANT)
    Q_PROPERTY(bool hasCurrentItem READ hasCurrentItem NOTIFY currentItemChanged)
public:
    // logger: where playback errors go; reads: the pool a movie is opened on before it is played,
    // one that a person's wait does not share with long media work (the views' light reads).
    // Neither is owned; each must outlive the view model. `quit`: asked, on that pool, while a
    // movie is opened; once it yields true the opening stops (the app's quit: the pool's owner
    // closing).
    PlayViewModel(
        Logger& logger, QThreadPool& reads, std::function<bool()> quit = {}, QObject* parent = nullptr);
    ~PlayViewModel() override;

    // Made with the view model and never replaced; only its source changes. Owned here.
    QMediaPlayer* player() const { return m_player; }
    QAudioOutput* audioOutput() const { return m_audioOutput; }
    // The media record of the movie loaded into the player; none while the player is empty.
    const std::optional<MediaItem>& currentItem() const { return m_currentItem; }
    bool hasCurrentItem() const { return m_currentItem.has_value(); }

    // Loads the movie at the local file `path` and plays it from its start, also when that movie
    // is already loaded; currentItem is set when the movie is handed to the player, once it has
    // opened as a media file (in a later turn; a later playVideo() or reset() meanwhile wins). A
    // file that does not (gone, a folder, a named pipe, unreadable, no media file, or one of
    // another kind than a movie) is not loaded: the player is emptied as by reset() and "play
    // video fail!" with the path and the cause goes to the log. A media file that does not play
    // is loaded, and its playback error logged.
    void playVideo(const QString& path);
    // Stops playback and empties the player; a movie still being opened is not loaded (its
    // opening stops).
    void reset();

signals:
    void currentItemChanged();

private:
    void setCurrentItem(std::optional<MediaItem> item);
    Logger& logger() const;
    // Empties the player and logs why `path` is not played.
    void refuse(const QString& path, const QString& cause);
    void load(const QString& path);

    Logger* m_logger;
    QThreadPool* m_reads;
    std::function<bool()> m_quit;
    // Counts playVideo() and reset() calls: a movie opened for an earlier one is not loaded.
    quint64 m_asks = 0;
    // Cancelled by the next playVideo() or reset(): stops the opening of the movie asked before.
    Cancellation m_opening;
    // Ends the ask of the movie being opened, and starts the next.
    void nextAsk();
    QMediaPlayer* m_player;
    QAudioOutput* m_audioOutput;
    std::optional<MediaItem> m_currentItem;
};
