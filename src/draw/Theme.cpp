/*
 * Turns the palette and a few fixed hex texts into the theme's colours, fonts and tinted icons.
 * Tokens that depend on the appearance choose their value at every call by reading the application
 * palette, so they follow a palette change. Gradients and family names are built once, in function
 * statics. Icons are rendered from the resource SVGs, tinted, and kept in Qt's pixmap cache under
 * their name, tint, size and screen ratio.
 */
#include "draw/Theme.h"

#include "library/AppColors.h"
#include "library/Color.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>

namespace {

QColor hex(const char* text)
{
    return Color::hex(QLatin1String(text));
}

QColor pick(QColor light, QColor dark)
{
    return Theme::isDark() ? dark : light;
}

qreal screenRatio()
{
    // With no application object, or one that is not a QGuiApplication, qobject_cast gives null
    // and the ratio falls back to 1.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app ? app->devicePixelRatio() : 1.0;
}

} // namespace

bool Theme::isDark()
{
    // Lightness runs from 0 to 255; a window colour below the midpoint counts as dark.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

QColor Theme::gray()
{
    return AppColors::textSecondary();
}
QColor Theme::green()
{
    return pick(AppColors::success(), hex("30D158"));
}
QColor Theme::blue()
{
    return pick(AppColors::primary(), hex("0A84FF"));
}
QColor Theme::red()
{
    return pick(AppColors::error(), hex("FF453A"));
}
QColor Theme::orange()
{
    return pick(hex("FF9500"), hex("FF9F0A"));
}
QColor Theme::primary()
{
    // Black or white at alpha 217 of 255, roughly 85 % opacity.
    return pick(QColor(0, 0, 0, 217), QColor(255, 255, 255, 217));
}
QColor Theme::secondary()
{
    return pick(QColor(0, 0, 0, 128), QColor(255, 255, 255, 140));
}
QColor Theme::windowBackground()
{
    return pick(hex("ECECEC"), hex("323232"));
}
QColor Theme::controlBackground()
{
    return pick(hex("FFFFFF"), hex("1E1E1E"));
}

QColor Theme::darkBackground()
{
    return AppColors::background();
}
QColor Theme::darkSurface()
{
    return AppColors::surface();
}
QColor Theme::darkText()
{
    return AppColors::text();
}
QColor Theme::darkTextSecondary()
{
    return AppColors::textSecondary();
}
QColor Theme::action()
{
    return AppColors::primary();
}
const QLinearGradient& Theme::actionGradient()
{
    return AppColors::primaryGradient();
}

QColor Theme::avatarDisc()
{
    return hex("35363A");
}
QColor Theme::signOutGlow()
{
    return hex("3F3B30");
}
const QLinearGradient& Theme::signOutGradient()
{
    // Built on the first call only. Object-bounding coordinates make it run from the top-left to
    // the bottom-right of whatever shape it fills, at any size.
    static const QLinearGradient gradient = [] {
        QLinearGradient diagonal(0, 0, 1, 1);
        diagonal.setCoordinateMode(QGradient::ObjectBoundingMode);
        diagonal.setColorAt(0, signOutGlow());
        diagonal.setColorAt(1, hex("3F2D55"));
        return diagonal;
    }();
    return gradient;
}
QColor Theme::accountFooter()
{
    return hex("5A5A5A");
}
QColor Theme::projectTitle()
{
    return hex("d5d5d5");
}
QColor Theme::createMark()
{
    return hex("dddddd");
}
QColor Theme::chatInputRing()
{
    return hex("ececec");
}
QColor Theme::chatInputBox()
{
    return Qt::white;
}
QColor Theme::tileBadge()
{
    return QColor::fromRgbF(0.1f, 0.2f, 0.4f);
}
QColor Theme::tileBadgeText()
{
    return Qt::white;
}

QString Theme::styleSheetGradient(const QLinearGradient& gradient)
{
    QString stops;
    // Each stop is written as ", stop:<position> <colour>", with #RRGGBB when opaque and #AARRGGBB
    // otherwise, so a stop's alpha is kept.
    for (const QGradientStop& stop : gradient.stops())
        stops += QStringLiteral(", stop:%1 %2")
                     .arg(stop.first)
                     .arg(stop.second.name(stop.second.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb));
    // Start and final stop are written as they stand, so a gradient in bounding-box fractions (0
    // to 1) maps onto the widget's box, e.g. qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 ...,
    // stop:1 ...).
    return QStringLiteral("qlineargradient(x1:%1, y1:%2, x2:%3, y2:%4%5)")
        .arg(gradient.start().x())
        .arg(gradient.start().y())
        .arg(gradient.finalStop().x())
        .arg(gradient.finalStop().y())
        .arg(stops);
}

const QString& Theme::cjkFamily()
{
    static const QString family = QStringLiteral("Noto Sans CJK SC");
    return family;
}

const QString& Theme::emojiFamily()
{
    static const QString family = QStringLiteral("Noto Color Emoji");
    return family;
}

QFont Theme::font(qreal pixelSize, QFont::Weight weight)
{
    QFont font;
    // The CJK face carries Latin glyphs and every weight from thin to black, so one face serves
    // both scripts alike; the application font stays behind it for machines without it.
    font.setFamilies({ cjkFamily(), QGuiApplication::font().family(), emojiFamily() });
    // setPixelSize takes a whole number above 0, so the size is rounded and held at 1 or more:
    // 12.6 gives 13 and 0.3 gives 1.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(weight);
    return font;
}

QFont Theme::font(const QString& family, qreal pixelSize, QFont::Weight weight)
{
    QFont result = font(pixelSize, weight);
    // Replaces the family list the other overload set and keeps its pixel size and weight.
    result.setFamilies({ family, cjkFamily(), QGuiApplication::font().family(), emojiFamily() });
    return result;
}

QPixmap Theme::icon(const QString& name, const QColor& tint, QSize size)
{
    const qreal ratio = screenRatio();
    // The key holds everything the pixmap depends on, so a new tint, size or screen ratio renders
    // a new pixmap and never reuses another's pixels.
    const QString key = QStringLiteral("theme-icon:%1:%2:%3x%4@%5")
                            .arg(name, tint.name(QColor::HexArgb))
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    const QIcon source(QStringLiteral(":/icons/%1.svg").arg(name));
    // A missing resource, or one that yields no pixmap, returns null and caches nothing, so a
    // later call tries again.
    if (source.isNull())
        return {};
    QPixmap pixmap = source.pixmap(size, ratio);
    if (pixmap.isNull())
        return {};
    {
        // The painter ends with this block, before the pixmap is cached and returned.
        QPainter painter(&pixmap);
        // SourceIn keeps each pixel's alpha and takes the tint's colour, so the icon keeps its
        // shape and antialiased edges but changes colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // In logical units, which the painter maps onto the pixmap's device pixels by its ratio,
        // so the fill covers the whole pixmap.
        painter.fillRect(QRect(QPoint(0, 0), pixmap.deviceIndependentSize().toSize()), tint);
    }
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}
