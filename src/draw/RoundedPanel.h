#pragma once

#include <QColor>
#include <QPainterPath>
#include <QWidget>

// A plain panel: a rectangle of one colour with rounded corners, behind whatever it holds.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    RoundedPanel(QColor color, qreal radius, QWidget* parent = nullptr);

    // Fills `area` with `color` inside corners of `radius`, antialiased; the outline filled, for a
    // caller that clips what it draws over it.
    static QPainterPath fill(QPainter& painter, const QRectF& area, qreal radius, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    qreal m_radius;
};
