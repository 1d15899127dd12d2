#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QSize>
#include <QString>

// The one theme of every screen: the design's named colours for the current appearance, its
// fonts and its tinted icons. The exact hex colours of the sign-in screen and the account sheet
// stay in AppColors; this class maps the platform-named colours the screens use.
class Theme {
public:
    Theme() = delete;

    // The current appearance, read from the application palette's window colour.
    static bool isDark();

    static QColor gray();
    static QColor green();
    static QColor blue();
    static QColor red();
    static QColor orange();
    // The primary and secondary label (text) colours.
    static QColor primary();
    static QColor secondary();
    static QColor windowBackground();
    static QColor controlBackground();

    // The UI font at a pixel size (never a point size). The family list ends in a CJK face named
    // explicitly, so Chinese never renders as boxes nor in another language's glyph shapes.
    static QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal);
    // The same with `family` first, falling back to the UI list where the machine lacks it.
    static QFont font(const QString& family, qreal pixelSize, QFont::Weight weight = QFont::Normal);

    // The icon ":/icons/<name>.svg" at `size` logical pixels for the screen's pixel ratio, every
    // opaque pixel painted in `tint`. Null when no such icon exists.
    static QPixmap icon(const QString& name, const QColor& tint, QSize size);

    // The family the UI list starts with.
    static const QString& cjkFamily();
    // The colour emoji face the list ends in (assistant texts and captions carry emoji).
    static const QString& emojiFamily();
};
