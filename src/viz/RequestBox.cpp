#include "viz/RequestBox.h"

#include "draw/Theme.h"
#include "viz/ConsoleLine.h"
#include "viz/Graphemes.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {
constexpr qreal WIDTH = 540;
constexpr qreal HEADER_ALLOWANCE = 24;
constexpr qreal HEADER_HEIGHT = 20;
constexpr qreal RADIUS = 8;
constexpr int SINGLE_LINE_LIMIT = 30;
constexpr qreal TEXT_SIZE = 14;
constexpr qreal MINIMUM_SCALE = 0.95;
// The text's width: the box less its 8-point insets on both sides.
constexpr qreal TEXT_WIDTH = WIDTH - 16;

QColor grayAt(qreal opacity)
{
    QColor colour = Theme::gray();
    colour.setAlphaF(opacity);
    return colour;
}

// Lays the text out on at most `maxLines` lines of `width`; `fits` tells whether all of it went in.
void layOut(QTextLayout& layout, qreal width, int maxLines, bool& fits)
{
    layout.setCacheEnabled(true);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    int end = 0;
    for (int lines = 0; lines < maxLines; ++lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        end = line.textStart() + line.textLength();
    }
    layout.endLayout();
    fits = end >= layout.text().size();
}

// The request as laid out: its line feeds break lines within the one paragraph.
QString shownText(const QString& content)
{
    QString text = content;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}
} // namespace

RequestBox::RequestBox(const QString& reqId, const QString& content, QWidget* parent)
    : QWidget(parent)
    , m_reqId(reqId)
    , m_content(content)
    , m_height(0)
{
    setObjectName(reqId);
    m_height = totalHeight();
    setFixedSize(static_cast<int>(WIDTH), static_cast<int>(m_height));
    layOutText();
}

RequestBox::~RequestBox() = default;

void RequestBox::layOutText()
{
    const QString text = shownText(m_content);
    const QFont font = Theme::font(TEXT_SIZE);
    m_fit = fitText(m_content);
    m_text = std::make_unique<QTextLayout>(text, font);
    bool unused = true;
    layOut(*m_text, TEXT_WIDTH / m_fit.scale, m_fit.complete ? 2 : 1, unused);
    if (m_fit.complete)
        return;
    // Too long: the second line shows what follows, up to its own end, and ends in an ellipsis.
    const QTextLine first = m_text->lineAt(0);
    QString second = text.mid(first.textStart() + first.textLength());
    if (second.startsWith(QChar::LineSeparator))
        second.remove(0, 1);
    second = second.section(QChar::LineSeparator, 0, 0) + QChar(0x2026);
    m_secondLine = QFontMetricsF(font).elidedText(second, Qt::ElideRight, TEXT_WIDTH);
}

bool RequestBox::isMultiLine(const QString& content)
{
    if (content.contains(QLatin1Char('\n')))
        return true;
    return Graphemes::count(content) > SINGLE_LINE_LIMIT;
}

qreal RequestBox::heightFor(const QString& content)
{
    const qreal textAllowance = isMultiLine(content) ? 38 : 24;
    return HEADER_ALLOWANCE + textAllowance + 4;
}

qreal RequestBox::totalHeight() const
{
    const bool multiLine = isMultiLine(m_content);
    const qreal total = heightFor(m_content);
    ConsoleLine::print(QStringLiteral("Content length: %1, isMultiLine: %2, Total: %3")
                           .arg(Graphemes::count(m_content))
                           .arg(multiLine ? QStringLiteral("true") : QStringLiteral("false"))
                           .arg(total, 0, 'f', 1));
    return total;
}

RequestBox::TextFit RequestBox::fitText(const QString& content)
{
    const QString text = shownText(content);
    const QFont font = Theme::font(TEXT_SIZE);
    // Fonts have whole pixel sizes (13 px would be 92.9 %), so the shrunk text is the full-size
    // layout on a proportionally wider line, drawn scaled down.
    for (const qreal scale : { 1.0, MINIMUM_SCALE }) {
        QTextLayout probe(text, font);
        bool fits = true;
        layOut(probe, TEXT_WIDTH / scale, 2, fits);
        if (fits)
            return { scale, true };
    }
    return { 1.0, false };
}

QSize RequestBox::sizeHint() const
{
    return { static_cast<int>(WIDTH), static_cast<int>(m_height) };
}

void RequestBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    QPainterPath plate;
    plate.addRoundedRect(QRectF(0, 0, WIDTH, m_height), RADIUS, RADIUS);
    painter.fillPath(plate, grayAt(0.1));

    // The column (header strip and text) is clipped to the same rounded corners.
    painter.setClipPath(plate);
    painter.fillRect(QRectF(0, 0, WIDTH, HEADER_HEIGHT), grayAt(0.15));
    painter.setFont(Theme::font(10, QFont::Thin));
    painter.setPen(Qt::white);
    painter.drawText(
        QRectF(8, 0, WIDTH - 8, HEADER_HEIGHT), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("请求内容"));

    // The text: inset 4 at the top and 8 at the sides, drawn 2 points lower, at most two lines;
    // it may shrink to 95 % to fit before the second line is cut with an ellipsis.
    painter.setPen(Theme::primary());
    const QPointF origin(8, HEADER_HEIGHT + 4 + 2);
    painter.save();
    painter.translate(origin);
    painter.scale(m_fit.scale, m_fit.scale);
    m_text->draw(&painter, QPointF(0, 0));
    painter.restore();
    if (m_fit.complete)
        return;
    const QFont font = Theme::font(TEXT_SIZE);
    painter.setFont(font);
    painter.drawText(
        QPointF(origin.x(), origin.y() + m_text->lineAt(0).height() + QFontMetricsF(font).ascent()),
        m_secondLine);
}
