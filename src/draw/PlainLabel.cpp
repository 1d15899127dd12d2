/*
 * Sets the plain-text format before the text, so the given text is never read as markup, and gives
 * the text its colour through the palette's WindowText role.
 */
#include "draw/PlainLabel.h"

PlainLabel::PlainLabel(const QString& text, const QColor& color, QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setTextColor(color);
}

PlainLabel::PlainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : PlainLabel(text, color, parent)
{
    setFont(font);
}

void PlainLabel::setTextColor(const QColor& color)
{
    // Only WindowText changes in a copy of the current palette, so other roles already set on the
    // widget are kept.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
}
