/*
 * Defines each palette colour as an accessor that parses its hex text once into a function-local
 * static and returns a reference to it. The two gradients are built the same way, through the
 * diagonal helper.
 */
#include "library/AppColors.h"

#include "library/Color.h"

namespace {
// Colours spread evenly along the diagonal of the filled shape's bounding box.
QLinearGradient diagonal(const QString& from, const QString& to)
{
    QLinearGradient gradient(0, 0, 1, 1);
    // Object-bounding mode turns the 0 to 1 coordinates into fractions of the filled shape's box,
    // so one gradient fits any size.
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, Color::hex(from));
    gradient.setColorAt(1, Color::hex(to));
    return gradient;
}
} // namespace

// Each use defines one accessor. Its static is initialised on the first call, once even across
// threads under C++ rules, and lives until the program exits.
#define ZELOX_COLOR(name, hexText)                                                                           \
    const QColor& AppColors::name()                                                                          \
    {                                                                                                        \
        static const QColor value = Color::hex(QStringLiteral(hexText));                                     \
        return value;                                                                                        \
    }

ZELOX_COLOR(background, "1c1c1c")
ZELOX_COLOR(surface, "2c2c2c")
ZELOX_COLOR(primary, "007AFF")
ZELOX_COLOR(primaryDark, "0051A8")
ZELOX_COLOR(secondary, "5856D6")
ZELOX_COLOR(accent, "FF2D55")
ZELOX_COLOR(text, "FFFFFF")
ZELOX_COLOR(textSecondary, "8E8E93")
ZELOX_COLOR(divider, "3A3A3C")
ZELOX_COLOR(error, "FF3B30")
ZELOX_COLOR(success, "34C759")
ZELOX_COLOR(buttonDisabled, "3A3A3C")

#undef ZELOX_COLOR

const QLinearGradient& AppColors::primaryGradient()
{
    // The same hex texts as primary() and secondary(), written out again rather than read from
    // them, so changing either colour leaves this gradient as it is.
    static const QLinearGradient value = diagonal(QStringLiteral("007AFF"), QStringLiteral("5856D6"));
    return value;
}

const QLinearGradient& AppColors::buttonDisabledGradient()
{
    // Starts at the same hex text as buttonDisabled(), again written out here.
    static const QLinearGradient value = diagonal(QStringLiteral("3A3A3C"), QStringLiteral("2A2A2C"));
    return value;
}
