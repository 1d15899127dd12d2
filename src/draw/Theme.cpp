#include "draw/Theme.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>

namespace {

QColor pick(const char* light, const char* dark)
{
    return QColor::fromString(QLatin1String(Theme::isDark() ? dark : light));
}

QColor pick(QColor light, QColor dark)
{
    return Theme::isDark() ? dark : light;
}

qreal screenRatio()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app ? app->devicePixelRatio() : 1.0;
}

} // namespace

bool Theme::isDark()
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

QColor Theme::gray()
{
    return pick("#8E8E93", "#8E8E93");
}
QColor Theme::green()
{
    return pick("#34C759", "#30D158");
}
QColor Theme::blue()
{
    return pick("#007AFF", "#0A84FF");
}
QColor Theme::red()
{
    return pick("#FF3B30", "#FF453A");
}
QColor Theme::orange()
{
    return pick("#FF9500", "#FF9F0A");
}
QColor Theme::primary()
{
    return pick(QColor(0, 0, 0, 217), QColor(255, 255, 255, 217));
}
QColor Theme::secondary()
{
    return pick(QColor(0, 0, 0, 128), QColor(255, 255, 255, 140));
}
QColor Theme::windowBackground()
{
    return pick("#ECECEC", "#323232");
}
QColor Theme::controlBackground()
{
    return pick("#FFFFFF", "#1E1E1E");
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
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(weight);
    return font;
}

QFont Theme::font(const QString& family, qreal pixelSize, QFont::Weight weight)
{
    QFont result = font(pixelSize, weight);
    result.setFamilies({ family, cjkFamily(), QGuiApplication::font().family(), emojiFamily() });
    return result;
}

QPixmap Theme::icon(const QString& name, const QColor& tint, QSize size)
{
    const qreal ratio = screenRatio();
    const QString key = QStringLiteral("theme-icon:%1:%2:%3x%4@%5")
                            .arg(name, tint.name(QColor::HexArgb))
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    const QIcon source(QStringLiteral(":/icons/%1.svg").arg(name));
    if (source.isNull())
        return {};
    QPixmap pixmap = source.pixmap(size, ratio);
    if (pixmap.isNull())
        return {};
    {
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRect(QPoint(0, 0), pixmap.deviceIndependentSize().toSize()), tint);
    }
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}
