#pragma once

#include <QColor>
#include <QWidget>

// A plain panel: a rectangle of one colour with rounded corners, behind whatever it holds.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    RoundedPanel(QColor color, qreal radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    qreal m_radius;
};
