#pragma once

#include "draw/CardClip.h"
#include "draw/ScaledPicture.h"

#include <QImage>
#include <QString>
#include <QWidget>

class StillCache;

// The picture side of a finished-video card: the movie's first frame filling the side (cropped,
// proportions kept), or a grey film symbol until it arrives or when it cannot be made. A frame
// its still cache holds shows at once; until the side has one, each time it is shown it
// asks for it again.
class LeftVideoFace : public QWidget {
    Q_OBJECT
public:
    // `stills` (not owned) must outlive the side.
    LeftVideoFace(const QString& videoPath, StillCache& stills, QWidget* parent = nullptr);

    const QString& videoPath() const { return m_videoPath; }
    const QImage& thumbnail() const { return m_picture.source(); }
    // The still as drawn: scaled once to the side.
    const ScaledPicture& picture() const { return m_picture; }
    // The rounded outline of the card's box, in this side's coordinates, which clips the drawing.
    void setClipShape(const QRectF& box, qreal radius);

signals:
    void thumbnailChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString m_videoPath;
    StillCache& m_stills;
    ScaledPicture m_picture { Qt::KeepAspectRatioByExpanding };
    CardClip m_clip;
};
