/*
 * Shows either a centred hint or the player page, depending on whether the PlayViewModel has a
 * current item. The QMediaPlayer comes from the view model and is shared; this column attaches its
 * video widget to it and mirrors its state. playbackStateChanged sets the play/pause icon,
 * positionChanged moves the slider and the time label, and durationChanged resets the slider's
 * range and steps. User input goes straight back to the player: the button toggles between play
 * and pause, and dragging or stepping the slider seeks.
 */
#include "view/edit/PlayerView.h"

#include "draw/Theme.h"
#include "viewmodel/edit/PlayViewModel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QSlider>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <algorithm>
#include <climits>

namespace {
constexpr int CONTROL_ICON = 18;
constexpr int CONTROL_BUTTON = 28;
constexpr int TIME_FONT = 12;
constexpr int HINT_FONT = 13;
} // namespace

PlayerView::PlayerView(PlayViewModel& viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_player(viewModel.player())
    , m_pages(new QStackedLayout(this))
    , m_hint(new QLabel(QStringLiteral("点击视频卡片开始播放"), this))
{
    m_hint->setObjectName(QStringLiteral("hint"));
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setFont(Theme::font(HINT_FONT));

    m_pages->addWidget(m_hint);
    // buildPlayerPage creates m_video, m_playPause, m_position and m_time, so it must run before
    // the connections and calls below that use them.
    m_pages->addWidget(buildPlayerPage());

    connect(&m_viewModel, &PlayViewModel::currentItemChanged, this, &PlayerView::showCurrentPage);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &PlayerView::showPlaybackState);
    connect(m_player, &QMediaPlayer::positionChanged, this, &PlayerView::showPosition);
    connect(m_player, &QMediaPlayer::durationChanged, this, &PlayerView::showTimes);
    // The player is shared by every column ever built: the newest one shows its picture.
    m_player->setVideoOutput(m_video);
    showCurrentPage();
    showColours();
    // showColours also sets the button's icon through showPlaybackState; showTimes sets the
    // slider's range before the first position is shown.
    showTimes();
}

PlayerView::~PlayerView()
{
    // The player outlives this column; it must not keep drawing into a widget that is gone.
    if (m_player->videoOutput() == m_video)
        m_player->setVideoOutput(nullptr);
}

QWidget* PlayerView::buildPlayerPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("playerPage"));
    m_video = new QVideoWidget(page);
    m_video->setObjectName(QStringLiteral("video"));
    m_video->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_playPause = new QToolButton(page);
    m_playPause->setObjectName(QStringLiteral("playPause"));
    m_playPause->setAutoRaise(true);
    m_playPause->setFixedSize(CONTROL_BUTTON, CONTROL_BUTTON);
    m_playPause->setIconSize(QSize(CONTROL_ICON, CONTROL_ICON));
    // Reached by Tab but not by a click, so clicking the button leaves keyboard focus where it
    // was.
    m_playPause->setFocusPolicy(Qt::TabFocus);
    connect(m_playPause, &QToolButton::clicked, this, [this] {
        if (m_player->playbackState() == QMediaPlayer::PlayingState)
            m_player->pause();
        else
            m_player->play();
    });

    m_position = new QSlider(Qt::Horizontal, page);
    m_position->setObjectName(QStringLiteral("position"));
    m_position->setFocusPolicy(Qt::TabFocus);
    // Dragging seeks as the handle moves; a click on the groove jumps there.
    connect(m_position, &QSlider::sliderMoved, m_player, &QMediaPlayer::setPosition);
    // Page and single steps, from a groove click or the keyboard, move the handle without
    // sliderMoved. They seek here to the handle's new sliderPosition, and drags are left to
    // sliderMoved.
    connect(m_position, &QSlider::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderPageStepAdd || action == QAbstractSlider::SliderPageStepSub
            || action == QAbstractSlider::SliderSingleStepAdd
            || action == QAbstractSlider::SliderSingleStepSub)
            m_player->setPosition(m_position->sliderPosition());
    });

    m_time = new QLabel(page);
    m_time->setObjectName(QStringLiteral("time"));
    m_time->setTextFormat(Qt::PlainText);
    m_time->setFont(Theme::font(TIME_FONT));

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    controls->addWidget(m_playPause);
    controls->addWidget(m_position, 1);
    controls->addWidget(m_time);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_video, 1);
    layout->addLayout(controls);
    return page;
}

void PlayerView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The appearance changed: the named colours resolve anew.
    if (event->type() == QEvent::PaletteChange)
        showColours();
}

void PlayerView::showColours()
{
    for (QLabel* label : { m_hint, m_time }) {
        QPalette palette = label->palette();
        // Theme::secondary is read again on each call, so a palette change picks up the current
        // colour.
        palette.setColor(QPalette::WindowText, Theme::secondary());
        label->setPalette(palette);
    }
    showPlaybackState();
}

bool PlayerView::showsPlayer() const
{
    return m_pages->currentIndex() == 1;
}

QString PlayerView::timeText(qint64 milliseconds)
{
    // Negative times show as zero. For example, 3725000 ms is 3725 s and 1 hour, giving "1:02:05";
    // 65000 ms gives "01:05", with the minutes padded even without hours.
    const qint64 seconds = qMax<qint64>(0, milliseconds) / 1000;
    const qint64 hours = seconds / 3600;
    const QString minutesSeconds = QStringLiteral("%1:%2")
                                       .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                                       .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QStringLiteral("%1:%2").arg(hours).arg(minutesSeconds) : minutesSeconds;
}

void PlayerView::showCurrentPage()
{
    // Only whether an item is loaded decides: a movie that opens but does not play still gets the
    // player (a movie that is gone is never loaded).
    m_pages->setCurrentIndex(m_viewModel.currentItem().has_value() ? 1 : 0);
}

void PlayerView::showPlaybackState()
{
    // Every state but playing, whether paused or stopped, shows the play icon and its tooltip.
    const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
    const QString name = playing ? QStringLiteral("edit_pause") : QStringLiteral("edit_play");
    m_playPause->setIcon(Theme::icon(name, Theme::primary(), QSize(CONTROL_ICON, CONTROL_ICON)));
    m_playPause->setToolTip(playing ? QStringLiteral("暂停") : QStringLiteral("播放"));
}

void PlayerView::showPosition()
{
    // While the user holds the handle, player updates do not move it, so they do not fight a drag;
    // the time label still updates. The position is capped at the slider's maximum before the cast
    // to int.
    if (!m_position->isSliderDown())
        m_position->setValue(int(qMin<qint64>(m_player->position(), m_position->maximum())));
    m_time->setText(timeText(m_player->position()) + QStringLiteral(" / ") + timeText(m_player->duration()));
}

void PlayerView::showTimes()
{
    // The duration is clamped to 0..INT_MAX so it fits the slider's int range; an unknown duration
    // of 0 gives the range 0..0.
    m_position->setRange(0, int(std::clamp<qint64>(m_player->duration(), 0, INT_MAX)));
    // The page step is a tenth of the duration but at least one second: 120000 ms gives 12000, and
    // 5000 ms gives 1000.
    m_position->setPageStep(qMax(1000, m_position->maximum() / 10));
    m_position->setSingleStep(1000);
    // Refreshes the slider and the label for the new range.
    showPosition();
}
