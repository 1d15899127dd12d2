/*
 * A proxy style that draws a checkable button as a theme symbol alone: a filled check square when
 * on and an empty square when off, in a fixed 20-pixel box with no label and no focus frame. Each
 * toggle starts an animation that writes its progress into a dynamic property on the button.
 * drawPrimitive reads that property to cross-fade from the old symbol to the new one, and scales
 * the symbol by an optional scaleEffect property.
 */
#include "view/common/CheckboxToggleStyle.h"

#include "draw/Theme.h"
#include "library/Pace.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QPainter>
#include <QStyleOption>
#include <QVariantAnimation>

namespace {
// The box is two pixels larger than the symbol drawn inside it, which leaves a one-pixel margin
// around it.
constexpr int BOX = 20;
constexpr int SYMBOL = 18;
constexpr int FADE_MS = 150;
// How far the change of value has faded in: 1 once settled.
const char* const PROGRESS = "_checkboxFade";
} // namespace

CheckboxToggleStyle::CheckboxToggleStyle()
    : QProxyStyle()
{
}

void CheckboxToggleStyle::applyTo(QWidget* toggle)
{
    // Each widget gets its own style instance, owned by that widget so the style is deleted along
    // with it.
    auto* style = new CheckboxToggleStyle;
    style->setParent(toggle);
    toggle->setStyle(style);
}

QString CheckboxToggleStyle::symbolFor(bool on)
{
    return on ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square");
}

QColor CheckboxToggleStyle::colorFor(bool on)
{
    return on ? Theme::action() : Theme::darkTextSecondary();
}

void CheckboxToggleStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (!button)
        return;
    // This style is the connection's context, so unpolish can cut the link with one disconnect
    // call, and the link also ends if the style is deleted.
    QObject::connect(button, &QAbstractButton::toggled, this, [button] {
        auto* fade = new QVariantAnimation(button);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setDuration(Pace::scaledMs(FADE_MS));
        fade->setEasingCurve(QEasingCurve::InOutQuad);
        // The animation belongs to the button, so it never outlives it.
        QObject::connect(fade, &QVariantAnimation::valueChanged, button, [button](const QVariant& value) {
            button->setProperty(PROGRESS, value);
            button->update();
        });
        // toggled fires after the state has changed, so a progress of 0 makes the next paint show
        // the previous symbol at full opacity.
        button->setProperty(PROGRESS, 0.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void CheckboxToggleStyle::unpolish(QWidget* widget)
{
    // Removes every connection from the widget to this style, including the toggled connection
    // made in polish.
    QObject::disconnect(widget, nullptr, this, nullptr);
    QProxyStyle::unpolish(widget);
}

int CheckboxToggleStyle::pixelMetric(
    PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
        return BOX;
    case PM_CheckBoxLabelSpacing:
        // A zero spacing together with the undrawn label keeps the button no wider than its box.
        return 0;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

void CheckboxToggleStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    if (element == PE_FrameFocusRect)
        return;
    if (element != PE_IndicatorCheckBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const bool on = option->state & State_On;
    // A button that has never toggled has no such property and is drawn settled. While fading, a
    // progress of 0.3 draws the old symbol at opacity 0.7 and the new one at 0.3.
    const qreal progress
        = widget && widget->property(PROGRESS).isValid() ? widget->property(PROGRESS).toReal() : 1.0;
    const qreal scale = widget && widget->property("scaleEffect").isValid()
        ? widget->property("scaleEffect").toReal()
        : 1.0;

    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = QRectF(option->rect).center();
    // The painter is moved to the centre first, so scaleEffect grows or shrinks the symbol around
    // its middle rather than its corner.
    painter->translate(centre);
    painter->scale(scale, scale);
    const QRectF target(-SYMBOL / 2.0, -SYMBOL / 2.0, SYMBOL, SYMBOL);
    const auto draw = [&](bool value, qreal opacity) {
        if (opacity <= 0)
            return;
        painter->setOpacity(opacity);
        const QPixmap symbol = Theme::icon(symbolFor(value), colorFor(value), QSize(SYMBOL, SYMBOL));
        painter->drawPixmap(target, symbol, QRectF(symbol.rect()));
    };
    draw(!on, 1.0 - progress);
    draw(on, progress);
    painter->restore();
}

void CheckboxToggleStyle::drawControl(
    ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    // Labels are never drawn, which matches sizeFromContents leaving them no room.
    if (element == CE_CheckBoxLabel)
        return;
    QProxyStyle::drawControl(element, option, painter, widget);
}

QSize CheckboxToggleStyle::sizeFromContents(
    ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const
{
    // The box alone, whatever label the toggle was given.
    if (type == CT_CheckBox)
        return { BOX, BOX };
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}
