/*
 * Shows a small tile whose kind is picked from the path's media type. A movie gets a child
 * VideoThumbnailView that fills the tile. A photo is read through the still cache at `photoBox`
 * size: the constructor takes whatever the cache already holds, and the first show requests the
 * rest. The tile's height always follows `aspectRatioOf` on what it currently shows. The static
 * `heightFor` computes the same height from the cache alone, and `contentChanged` tells the owner
 * when a picture arrives.
 */
#include "viz/FitItemView.h"

#include "draw/RoundedPanel.h"
#include "draw/Theme.h"
#include "service/edit/MediaType.h"
#include "service/edit/StillCache.h"
#include "viz/VIZKit.h"
#include "viz/VideoThumbnailView.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
constexpr qreal RADIUS = 4;
constexpr qreal TILE_WIDTH = 72;
// What an empty tile (or one whose photo is still being read) takes: 4:3.
constexpr qreal EMPTY_ASPECT = 4.0 / 3.0;
constexpr qreal PHOTO_SYMBOL_ASPECT = 1.25;

// Photos are read at about what the tile shows on the main screen (twice its width), not at
// their full size.
QSize photoBox()
{
    // At a screen scale of 2 this gives a width of ceil(72 × 2 × 2) = 288, with the height left 0.
    return { static_cast<int>(std::ceil(TILE_WIDTH * 2 * VIZKit::Thumbnail::mainScreenScale())), 0 };
}
} // namespace

FitItemView::FitItemView(const QString& mediaPath, StillCache& stills, QWidget* parent)
    : QWidget(parent)
    , m_mediaPath(mediaPath)
    , m_stills(stills)
    , m_kind(kindOf(mediaPath))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets the layout give the tile the height its proportions make at the width
    // it gets.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (m_kind == Kind::video) {
        m_video = new VideoThumbnailView(m_mediaPath, m_stills, this);
        m_video->setCornerRadius(RADIUS);
        // A still that arrives changes the aspect ratio, so the geometry is redone and the owner
        // is told to measure again.
        connect(m_video, &VideoThumbnailView::thumbnailChanged, this, [this] {
            updateGeometry();
            emit contentChanged();
        });
    } else if (m_kind == Kind::image) {
        m_picture.setSource(m_stills.find(m_mediaPath, photoBox()));
        // A photo already in the cache counts as requested, so `showEvent` does not ask for it
        // again.
        m_imageRequested = !m_picture.isNull();
        // A photo that could not be read before takes the symbol's shape from the start.
        m_imageFailed = m_picture.isNull() && m_stills.hasFailed(m_mediaPath);
    }
}

FitItemView::Kind FitItemView::kindOf(const QString& mediaPath)
{
    switch (mediaTypeOfPath(mediaPath)) {
    case MediaType::video:
        return Kind::video;
    case MediaType::image:
        return Kind::image;
    case MediaType::unknown:
        break;
    }
    return Kind::other;
}

qreal FitItemView::aspectRatioOf(Kind kind, const QImage& picture, bool failed)
{
    switch (kind) {
    case Kind::video:
        return VideoThumbnailView::aspectRatioOf(picture);
    case Kind::image:
        // The height guard avoids a division by zero on an image with no height.
        if (!picture.isNull() && picture.height() > 0)
            return qreal(picture.width()) / picture.height();
        // A failed photo takes the symbol's 1.25 shape; a photo still being read takes the 4:3
        // placeholder.
        return failed ? PHOTO_SYMBOL_ASPECT : EMPTY_ASPECT;
    case Kind::other:
        break;
    }
    return EMPTY_ASPECT;
}

int FitItemView::heightAt(int width, qreal aspectRatio)
{
    // Width 72 at 4:3 gives lround(54) = 54; the result is never below 1.
    return std::max(1, static_cast<int>(std::lround(width / aspectRatio)));
}

qreal FitItemView::aspectRatio() const
{
    // A movie's proportions come from its child view's still, a photo's from the picture read so
    // far.
    return aspectRatioOf(m_kind, m_video ? m_video->thumbnail() : m_picture.source(), m_imageFailed);
}

int FitItemView::heightForWidth(int width) const
{
    return heightAt(width, aspectRatio());
}

int FitItemView::heightFor(StillCache& stills, const QString& mediaPath, int width)
{
    const Kind kind = kindOf(mediaPath);
    QImage picture;
    bool failed = false;
    if (kind == Kind::video) {
        // This follows the same sources as the constructor, so the height computed without a tile
        // matches the tile's own height.
        picture = VIZKit::Thumbnail::cached(stills, mediaPath);
    } else if (kind == Kind::image) {
        picture = stills.find(mediaPath, photoBox());
        failed = picture.isNull() && stills.hasFailed(mediaPath);
    }
    return heightAt(width, aspectRatioOf(kind, picture, failed));
}

QSize FitItemView::sizeHint() const
{
    // The hint is 72 wide, with the height that width gives.
    return { static_cast<int>(TILE_WIDTH), heightForWidth(static_cast<int>(TILE_WIDTH)) };
}

void FitItemView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The movie view always covers the whole tile.
    if (m_video)
        m_video->setGeometry(rect());
}

void FitItemView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A photo is requested once, on the first show, unless the cache already held it; a tile that
    // is never shown never reads its photo.
    if (m_kind == Kind::image && !m_imageRequested)
        loadImage();
}

void FitItemView::loadImage()
{
    m_imageRequested = true;
    // When the request answers, a null image marks the photo as failed. The geometry is then
    // redone because the shape can change from 4:3 to the photo's or the symbol's.
    m_stills.request(m_mediaPath, photoBox(), this, [this](const StillCache::Still& still) {
        m_picture.setSource(still.image);
        m_imageFailed = still.image.isNull();
        updateGeometry();
        update();
        emit contentChanged();
    });
}

void FitItemView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor background = Theme::gray();
    background.setAlphaF(0.1);
    // The picture is clipped to the rounded outline that RoundedPanel::fill returns, so it keeps
    // the tile's corners.
    painter.setClipPath(RoundedPanel::fill(painter, rect(), RADIUS, background));
    // Movies are drawn by their child view; other kinds show only the background.
    if (m_kind != Kind::image)
        return;
    const QRectF area = rect();
    if (!m_picture.isNull()) {
        m_picture.draw(painter, area, devicePixelRatioF());
    } else if (m_imageFailed) {
        // The symbol is a square as large as the shorter side, centred; a 72 by 57.6 tile gets a
        // 57-point symbol.
        const int side = static_cast<int>(std::min(area.width(), area.height()));
        const QPixmap icon = Theme::icon(QStringLiteral("photo"), Theme::gray(), QSize(side, side));
        painter.drawPixmap(QPointF(area.center().x() - side / 2.0, area.center().y() - side / 2.0), icon);
    }
}
