#include "view/project/ProjectCard.h"

#include "draw/Theme.h"
#include "viewmodel/project/ProjectViewModel.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>

namespace {
constexpr qreal PADDING = 12;
constexpr qreal FRAME = 172;
constexpr qreal CAPTION_SPACING = 8;

QFont letterFont()
{
    QFont font = Theme::font(QStringLiteral("Futura"), 108);
    font.setStrikeOut(true);
    return font;
}
} // namespace

ProjectCard::ProjectCard(
    const QString& projId, const QString& projTitle, ProjectViewModel& viewModel, QWidget* parent)
    : QWidget(parent)
    , m_projId(projId)
    , m_projTitle(projTitle)
    , m_viewModel(viewModel)
{
    setFixedSize(SIDE, SIDE);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QString ProjectCard::idLine() const
{
    return QStringLiteral("ID: ") + m_projId;
}

void ProjectCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), Theme::darkBackground());
    const QRectF frame(PADDING, PADDING, FRAME, FRAME);

    // The letter at the back, centred and drawn 22 higher; the tile does not clip it.
    const QFont letter = letterFont();
    painter.setFont(letter);
    painter.setPen(Theme::darkSurface());
    const QFontMetricsF letterMetrics(letter);
    const QSizeF letterSize(letterMetrics.horizontalAdvance(QStringLiteral("Z")), letterMetrics.height());
    const QRectF letterBox(QPointF(frame.center().x() - letterSize.width() / 2,
                               frame.center().y() - letterSize.height() / 2 - 22),
        letterSize);
    painter.drawText(letterBox, Qt::AlignCenter, QStringLiteral("Z"));

    // The captions, laid out from the bottom of the frame: the id line, 8 above it the title
    // (wrapped onto as many lines as it needs). Each is drawn a little lower than laid out.
    painter.setPen(Theme::projectTitle());
    const QFont idFont = Theme::font(QStringLiteral("Avenir Next"), 10, QFont::ExtraLight);
    const QFont titleFont = Theme::font(QStringLiteral("Avenir Next"), 22, QFont::ExtraLight);
    QTextOption wrap(Qt::AlignLeft | Qt::AlignTop);
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QRectF room(0, 0, FRAME, 100000);

    painter.setFont(idFont);
    QRectF idBox = painter.boundingRect(room, idLine(), wrap);
    idBox.moveTo(frame.center().x() - idBox.width() / 2, frame.bottom() - idBox.height());
    painter.setFont(titleFont);
    QRectF titleBox = painter.boundingRect(room, m_projTitle, wrap);
    titleBox.moveTo(
        frame.center().x() - titleBox.width() / 2, idBox.top() - CAPTION_SPACING - titleBox.height());

    painter.drawText(titleBox.translated(0, 10), m_projTitle, wrap);
    painter.setFont(idFont);
    painter.drawText(idBox.translated(0, 2), idLine(), wrap);
}

void ProjectCard::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    // May replace the whole screen, this tile with it (deferred by the root).
    m_viewModel.openProject(m_projId);
}
