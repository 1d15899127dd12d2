/*
 * Shows four clip tiles in a padded column over a translucent grey ground: a static video, a
 * static image, and two tiles that buttons drive through m_loadingStatus and m_doneStatus. Each
 * button rebuilds its tile's item from the stored status and passes it to setItem.
 */
#include "preview/viz/clip/ClipVizItemPreview.h"

#include "draw/Theme.h"
#include "viz/clip/ClipVizItemView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int DEFAULT_INSET = 16;
constexpr double GROUND_OPACITY = 0.2;
} // namespace

ClipVizItemPreview::ClipVizItemPreview(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(20);
    column->setContentsMargins(DEFAULT_INSET, DEFAULT_INSET, DEFAULT_INSET, DEFAULT_INSET);

    // Appends in call order, so m_tiles holds the static video at 0, the static image at 1, the
    // loading video at 2 and the done image at 3; the setters rely on these indices.
    auto addTile = [this](QVBoxLayout* layout, const ClipVizItem& item) {
        auto* tile = new ClipVizItemView(item);
        layout->addWidget(tile, 0, Qt::AlignHCenter);
        m_tiles.append(tile);
    };
    addTile(column, { ClipVizType::video, ClipVizStatus::staticV, QStringLiteral("sample_video.mp4") });
    addTile(column, { ClipVizType::image, ClipVizStatus::staticI, QStringLiteral("sample_image.jpg") });

    auto* loadingGroup = new QVBoxLayout;
    // Starts from whatever m_loadingStatus holds when the screen is built.
    addTile(loadingGroup, { ClipVizType::video, m_loadingStatus, QStringLiteral("loading_video.mp4") });
    auto* buttons = new QHBoxLayout;
    m_loadButton = new QPushButton(QStringLiteral("加载"));
    m_doneButton = new QPushButton(QStringLiteral("完成"));
    buttons->addWidget(m_loadButton);
    buttons->addWidget(m_doneButton);
    loadingGroup->addLayout(buttons);
    column->addLayout(loadingGroup);

    auto* doneGroup = new QVBoxLayout;
    addTile(doneGroup, { ClipVizType::image, m_doneStatus, QStringLiteral("done_image.jpg") });
    m_againButton = new QPushButton(QStringLiteral("又一次"));
    doneGroup->addWidget(m_againButton, 0, Qt::AlignHCenter);
    column->addLayout(doneGroup);

    connect(m_loadButton, &QPushButton::clicked, this, [this] { setLoadingStatus(ClipVizStatus::loading); });
    connect(m_doneButton, &QPushButton::clicked, this, [this] { setLoadingStatus(ClipVizStatus::done); });
    // Sets the done tile to done again even when it already is, handing it a fresh item.
    connect(m_againButton, &QPushButton::clicked, this, [this] { setDoneStatus(ClipVizStatus::done); });
}

ClipVizItemView* ClipVizItemPreview::tile(int index) const
{
    // QList::value returns null for an index outside 0 to 3 instead of failing.
    return m_tiles.value(index);
}

// The third and fourth tiles show the two fields, so their buttons visibly move
// them.
void ClipVizItemPreview::setLoadingStatus(ClipVizStatus status)
{
    // Stored before the tile is rebuilt, so the field and the tile agree.
    m_loadingStatus = status;
    m_tiles.at(2)->setItem({ ClipVizType::video, m_loadingStatus, QStringLiteral("loading_video.mp4") });
}

void ClipVizItemPreview::setDoneStatus(ClipVizStatus status)
{
    m_doneStatus = status;
    m_tiles.at(3)->setItem({ ClipVizType::image, m_doneStatus, QStringLiteral("done_image.jpg") });
}

void ClipVizItemPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor ground = Theme::gray();
    ground.setAlphaF(GROUND_OPACITY);
    // The theme grey at alpha 0.2 fills the whole widget under the tiles and buttons.
    painter.fillRect(rect(), ground);
}
