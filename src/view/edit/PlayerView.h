#pragma once

#include <QWidget>

class PlayViewModel;
class QLabel;
class QMediaPlayer;
class QSlider;
class QStackedLayout;
class QToolButton;
class QVideoWidget;

// The editing screen's left column: the one movie player while a movie is loaded, a one-line
// hint otherwise. Under the picture sit the transport controls a desktop player needs, since the
// video widget brings none: play/pause, the position slider and elapsed / total time. Everything
// shown comes from the player view model; the column only forwards the user's play, pause and
// seek to its player.
class PlayerView : public QWidget {
    Q_OBJECT
public:
    // `viewModel` is not owned and must outlive the view.
    explicit PlayerView(PlayViewModel& viewModel, QWidget* parent = nullptr);
    ~PlayerView() override;

    // Whether the player page (rather than the hint) is shown.
    bool showsPlayer() const;

    // "mm:ss", or "h:mm:ss" from an hour on; negative times count as 0.
    static QString timeText(qint64 milliseconds);

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildPlayerPage();
    void showColours();
    void showCurrentPage();
    void showPlaybackState();
    void showPosition();
    void showTimes();

    PlayViewModel& m_viewModel;
    QMediaPlayer* m_player;
    QStackedLayout* m_pages;
    QLabel* m_hint;
    QVideoWidget* m_video = nullptr;
    QToolButton* m_playPause = nullptr;
    QSlider* m_position = nullptr;
    QLabel* m_time = nullptr;
};
