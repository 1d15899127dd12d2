#pragma once

#include <QColor>
#include <QLinearGradient>

// The dark palette of the sign-in screen and the account sheet. Each value is made once, on first
// use. The gradients run from the top-left to the bottom-right corner of whatever they fill.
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
