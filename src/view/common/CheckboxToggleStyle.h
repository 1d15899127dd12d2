#pragma once

#include <QProxyStyle>

// Draws an on/off toggle (a QCheckBox) as a bare square check box: "checkmark.square.fill" in the
// primary blue while on, an empty "square" in grey while off, 20 pixels, cross-fading over 0.15 s
// when the value changes. The toggle's own label is not drawn, nor any bezel or focus frame; a
// click anywhere on the box flips the value. A widget property "scaleEffect" (a real number)
// scales the drawing about its centre without changing the space the box takes.
class CheckboxToggleStyle : public QProxyStyle {
    Q_OBJECT
public:
    CheckboxToggleStyle();

    // Sets the style on the toggle; the toggle owns it.
    static void applyTo(QWidget* toggle);

    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
        const QWidget* widget) const override;

    // The icon and tint the box shows for a value.
    static QString symbolFor(bool on);
    static QColor colorFor(bool on);
};
