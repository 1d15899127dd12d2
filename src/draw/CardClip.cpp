/*
 * Clips to the given area, cut down to the rounded box only when the radius is positive, so a zero
 * radius leaves the area itself.
 */
#include "draw/CardClip.h"

QPainterPath CardClip::path(const QRectF& area) const
{
    QPainterPath clip;
    clip.addRect(area);
    if (m_radius > 0) {
        QPainterPath box;
        box.addRoundedRect(m_box, m_radius, m_radius);
        clip = clip.intersected(box);
    }
    return clip;
}
