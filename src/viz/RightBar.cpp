/*
 * Shows three facts about one movie file in a card's side panel: its length, its size and the day
 * it was made. Each show event starts loadVideoInfo. That hands the length read to the still
 * cache's pool and fills size and date from the file system at once. Each fact that arrives
 * triggers a repaint and factsChanged. Painting clips to the outline given by setClipShape. It
 * stacks the length at the top, the size and unit beneath it against the trailing edge, and the
 * date against the bottom.
 */
#include "viz/RightBar.h"

#include "draw/Theme.h"
#include "library/OffThread.h"
#include "service/edit/MovieLength.h"
#include "service/edit/StillCache.h"
#include "viz/ConsoleLine.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {
QFont durationFont()
{
    return Theme::font(24, QFont::Thin);
}
QFont sizeFont()
{
    return Theme::font(18, QFont::Thin);
}
QFont sizeUnitFont()
{
    return Theme::font(14, QFont::Thin);
}
QFont dateFont()
{
    return Theme::font(12, QFont::Thin);
}
} // namespace

RightBar::RightBar(const QString& videoPath, StillCache& stills, QWidget* parent)
    : QWidget(parent)
    , m_videoPath(videoPath)
    , m_stills(stills)
{
}

std::optional<QString> RightBar::durationText(double seconds)
{
    // Beyond this a whole number of seconds no longer fits a signed 64-bit count.
    constexpr double LIMIT = 9.2e18;
    if (!std::isfinite(seconds) || std::fabs(seconds) >= LIMIT)
        return std::nullopt;
    // Truncation drops the fraction. For example, 125.7 seconds becomes 125, which is 2 minutes
    // and 5 seconds, so "02:05". Minutes are not capped, so 6000 seconds gives "100:00".
    const auto whole = static_cast<qint64>(std::trunc(seconds));
    const qint64 minutes = whole / 60;
    const qint64 rest = whole % 60;
    // Pads to at least two digits: 5 becomes "05", while 123 stays "123".
    const auto twoDigits = [](qint64 value) {
        QString text = QString::number(std::llabs(value));
        if (text.size() < 2)
            text.prepend(QLatin1Char('0'));
        return value < 0 ? QLatin1Char('-') + text : text;
    };
    return twoDigits(minutes) + QLatin1Char(':') + twoDigits(rest);
}

QString RightBar::sizeText(qint64 bytes)
{
    // Divides by 1,048,576 and rounds to one decimal. For example, 1,500,000 bytes is about 1.43
    // MB, shown as "1.4", and 0 bytes gives "0.0".
    return QString::asprintf("%.1f", double(bytes) / 1048576.0);
}

QString RightBar::dateText(const QDateTime& date)
{
    // The conversion to local time comes before formatting, so an instant near midnight can show
    // the neighbouring day depending on the zone.
    return date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

void RightBar::setClipShape(const QRectF& box, qreal radius)
{
    m_clip.set(box, radius);
    update();
}

void RightBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The facts are read again on every show, not only the first, so a file changed while the card
    // was hidden is read afresh.
    loadVideoInfo();
}

void RightBar::loadVideoInfo()
{
    // The length needs the movie opened: off the main thread, with the views' other light reads
    // (which stop at the quit), and written back only if this side still exists.
    const QString path = m_videoPath;
    // The path is copied into the lambda, so the read on the worker thread never touches this
    // widget.
    auto read = [path, reading = m_stills.reading()] { return MovieLength::read(path, reading); };
    // If the length cannot be formatted, the previous text stays and only a cause is printed. The
    // reader's own error comes first; otherwise a NaN means no length was given, and any other
    // value is out of range.
    auto show = [this](const MovieLength::Result& length) {
        const std::optional<QString> text = durationText(length.seconds);
        if (!text) {
            const QString cause = !length.error.isEmpty() ? length.error
                : std::isnan(length.seconds) ? QStringLiteral("the movie does not tell its length")
                                             : QStringLiteral("the movie's length is out of range");
            ConsoleLine::print(QStringLiteral("Error loading duration: ") + cause);
            return;
        }
        m_duration = *text;
        update();
        emit factsChanged();
    };
    OffThread::run(m_stills.pool(), this, std::move(read), std::move(show));

    const QFileInfo info(m_videoPath);
    // The length read is already under way. So a missing file stops only size and date: they keep
    // their previous text, and factsChanged is not emitted on this path.
    if (!info.exists() || !info.isFile()) {
        ConsoleLine::print(QStringLiteral("Error loading file attributes: The file \"%1\" doesn't exist.")
                               .arg(info.fileName()));
        return;
    }
    m_fileSize = sizeText(info.size());
    // Where the file system keeps no birth time, the last change stands in for it.
    const QDateTime made = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
    // If neither time is valid, the date keeps its previous text.
    if (made.isValid())
        m_creationDate = dateText(made);
    update();
    emit factsChanged();
}

void RightBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Everything below, the background included, is cut to the card's rounded outline.
    painter.setClipPath(m_clip.path(QRectF(rect())));
    painter.fillRect(rect(), Theme::controlBackground());

    // Insets: 2 at top and bottom, 4 at the sides; rows 4 apart.
    const QRectF inner = QRectF(rect()).adjusted(4, 2, -4, -2);
    const QColor secondary = Theme::secondary();
    painter.setPen(secondary);

    const QFontMetricsF durationMetrics(durationFont());
    painter.setFont(durationFont());
    const QRectF durationRow(inner.left(), inner.top(), inner.width(), durationMetrics.height());
    painter.drawText(durationRow, Qt::AlignHCenter | Qt::AlignVCenter, m_duration);

    // Size and unit share a baseline, the unit 2 points lower, the pair against the trailing edge
    // less 5.
    const QFontMetricsF sizeMetrics(sizeFont());
    const QFontMetricsF unitMetrics(sizeUnitFont());
    const qreal sizeTop = durationRow.bottom() + 4;
    const qreal baseline = sizeTop + sizeMetrics.ascent();
    const QString unit = QStringLiteral("MB");
    const qreal unitWidth = unitMetrics.horizontalAdvance(unit);
    const qreal right = inner.right() - 5;
    QColor unitColour = secondary;
    unitColour.setAlphaF(secondary.alphaF() * 0.8);
    painter.setFont(sizeUnitFont());
    painter.setPen(unitColour);
    // The unit is drawn first, right against the limit. The size number then ends exactly where
    // the unit begins, so longer sizes grow leftward.
    painter.drawText(QPointF(right - unitWidth, baseline + 2), unit);
    painter.setFont(sizeFont());
    painter.setPen(secondary);
    painter.drawText(
        QPointF(right - unitWidth - sizeMetrics.horizontalAdvance(m_fileSize), baseline), m_fileSize);

    const QFontMetricsF dateMetrics(dateFont());
    painter.setFont(dateFont());
    // The date row hangs from the inner bottom, whatever the widget's height, while the other two
    // rows are placed from the top.
    const QRectF dateRow(
        inner.left(), inner.bottom() - dateMetrics.height(), inner.width(), dateMetrics.height());
    painter.drawText(dateRow, Qt::AlignHCenter | Qt::AlignVCenter, m_creationDate);
}
