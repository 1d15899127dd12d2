#pragma once

#include <QColor>
#include <QLinearGradient>

// The palette: the design's fixed colours. Each value is made once, on first use. The gradients
// run from the top-left to the bottom-right corner of whatever they fill. Widgets read these
// through the theme's colour tokens (draw/Theme), which are built on them.
class AppColors {
public:
    AppColors() = delete;

    static const QColor& background();
    static const QColor& surface();
    static const QColor& primary();
    static const QColor& primaryDark();
    static const QLinearGradient& primaryGradient();
    static const QColor& secondary();
    static const QColor& accent();
    static const QColor& text();
    static const QColor& textSecondary();
    static const QColor& divider();
    static const QColor& error();
    static const QColor& success();
    static const QColor& buttonDisabled();
    static const QLinearGradient& buttonDisabledGradient();
};
