#pragma once

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPixmap>
#include <QSize>
#include <QString>

// The one theme of every screen: the colour tokens, the fonts and the tinted icons. Every widget
// takes its colours from here; the tokens are built on the palette (AppColors) wherever the
// design's colour is one of it, so each colour is written down once.
class Theme {
public:
    Theme() = delete;

    // The current appearance, read from the application palette's window colour.
    static bool isDark();

    // Colours that follow the appearance, named as the platform names them. In the light
    // appearance gray, green, blue and red are the palette's textSecondary, success, primary and
    // error.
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

    // The dark screens (sign-in, account sheet, project tiles) look the same in either
    // appearance: the palette's background, surface, text and textSecondary, and its primary
    // colour and gradient for actions (links, the ticked box, the sign-in button).
    static QColor darkBackground();
    static QColor darkSurface();
    static QColor darkText();
    static QColor darkTextSecondary();
    static QColor action();
    static const QLinearGradient& actionGradient();

    // Fixed colours of single screens.
    static QColor avatarDisc(); // the account sheet's grey disc behind the person
    static QColor signOutGlow(); // the sign-out button's shadow (at 30 %), its gradient's start
    static const QLinearGradient& signOutGradient();
    static QColor accountFooter(); // the account sheet's version line
    static QColor projectTitle(); // a project tile's title and id line
    static QColor createMark(); // the "+" of the create tile
    static QColor chatInputRing(); // the grey ring around the white chat input
    static QColor chatInputBox(); // the chat input's box and text background, white always
    static QColor tileBadge(); // the disc behind a media tile's kind letter ("v" or "I")
    static QColor tileBadgeText(); // that letter

    // A gradient as a style sheet writes it (qlineargradient over the widget's box).
    static QString styleSheetGradient(const QLinearGradient& gradient);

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
