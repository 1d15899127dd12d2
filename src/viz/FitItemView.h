#pragma once

#include "draw/ScaledPicture.h"

#include <QImage>
#include <QString>
#include <QWidget>

class StillCache;
class VideoThumbnailView;

// The small picture at the head of a per-clip log row, chosen by the path's extension alone with
// the rule sampling uses (mediaTypeOfPath): a movie shows its first frame, a photo the picture
// itself or a grey photo symbol when it cannot be read, anything else an empty tile. The tile has
// a faint grey background and corners of radius 4, and is as tall as its content's proportions
// make it at the width it is given. Pictures come from the still cache it is given, decoded off
// the UI thread.
class FitItemView : public QWidget {
    Q_OBJECT
public:
    // `stills` (not owned) must outlive the tile.
    FitItemView(const QString& mediaPath, StillCache& stills, QWidget* parent = nullptr);

    enum class Kind { video, image, other };
    static Kind kindOf(const QString& mediaPath);

    const QString& mediaPath() const { return m_mediaPath; }
    Kind kind() const { return m_kind; }
    // The movie branch; none for other kinds.
    VideoThumbnailView* videoView() const { return m_video; }
    // The photo once read (null before, and when it cannot be read).
    const QImage& image() const { return m_picture.source(); }
    // The photo as drawn: scaled once to the tile.
    const ScaledPicture& picture() const { return m_picture; }
    // Whether the photo was tried and could not be read.
    bool imageFailed() const { return m_imageFailed; }

    // The height of a tile for `mediaPath` at `width` as it shows now: with the picture `stills`
    // holds, else as it is until the picture arrives.
    static int heightFor(StillCache& stills, const QString& mediaPath, int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    // What the tile shows changed (a still or a photo arrived), and with it maybe its height.
    void contentChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Width over height of a tile of `kind` showing `picture` (none: not there yet, or `failed`).
    static qreal aspectRatioOf(Kind kind, const QImage& picture, bool failed);
    static int heightAt(int width, qreal aspectRatio);
    qreal aspectRatio() const;
    void loadImage();

    QString m_mediaPath;
    StillCache& m_stills;
    Kind m_kind;
    VideoThumbnailView* m_video = nullptr;
    ScaledPicture m_picture;
    bool m_imageFailed = false;
    bool m_imageRequested = false;
};
