#pragma once

#include "draw/ScaledPicture.h"

#include <QImage>
#include <QString>
#include <QWidget>

class StillCache;

// The first frame of a movie, scaled to fit, or a grey film-camera symbol until one arrives.
// A still its still cache holds shows at once; until the view has one, each time it is
// shown it asks for it again (a failure keeps the symbol).
class VideoThumbnailView : public QWidget {
    Q_OBJECT
public:
    // `stills` (not owned) must outlive the view.
    VideoThumbnailView(const QString& path, StillCache& stills, QWidget* parent = nullptr);

    const QString& path() const { return m_path; }
    const QImage& thumbnail() const { return m_picture.source(); }
    // The still as drawn: scaled once to the view.
    const ScaledPicture& picture() const { return m_picture; }
    // Width over height of what it shows: the still's, or the symbol's.
    qreal aspectRatio() const { return aspectRatioOf(m_picture.source()); }
    // The same for a view showing `still` (none: the symbol).
    static qreal aspectRatioOf(const QImage& still);
    // Clips what it draws to corners of this radius (none by default), for a rounded container.
    void setCornerRadius(qreal radius);

signals:
    // A still (or none) arrived and is shown.
    void thumbnailChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString m_path;
    StillCache& m_stills;
    ScaledPicture m_picture;
    qreal m_cornerRadius = 0;
};
