#pragma once

#include <QPainterPath>
#include <QRectF>

// The rounded outline of a finished-video card's box, as each of its two sides sees it: both sides
// clip their drawing to it, so the card's corners are drawn round rather than masked.
class CardClip {
public:
    // `box`: the card's box in the side's coordinates; a radius of 0 clips to the side alone.
    void set(const QRectF& box, qreal radius)
    {
        m_box = box;
        m_radius = radius;
    }
    // The part of `area` (the side's own rectangle) that lies inside the rounded box.
    QPainterPath path(const QRectF& area) const;

private:
    QRectF m_box;
    qreal m_radius = 0;
};
