/*
 * Paints the create tile: the dark square edge to edge, then a thin "+" centred in the same
 * 172-square frame, inset 12, that project tiles use.
 */
#include "view/project/ProjectCreateCard.h"

#include "draw/Theme.h"

#include <QPainter>

ProjectCreateCard::ProjectCreateCard(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(SIDE, SIDE);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ProjectCreateCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Covers every pixel, which the opaque-paint attribute set in the constructor relies on.
    painter.fillRect(rect(), Theme::darkBackground());
    painter.setFont(Theme::font(96, QFont::ExtraLight));
    painter.setPen(Theme::createMark());
    painter.drawText(QRectF(12, 12, 172, 172), Qt::AlignCenter, QStringLiteral("+"));
}
