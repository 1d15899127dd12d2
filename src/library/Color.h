#pragma once

#include <QColor>
#include <QString>

// Colours from fixed texts of hexadecimal digits.
class Color {
public:
    Color() = delete;

    // "RGB", "RRGGBB" or "AARRGGBB" (opacity first), with or without a leading "#": the number of
    // characters (after trimming everything but letters, marks and digits at both ends) picks the
    // form, and the hexadecimal number read from the start gives the value. Any other length
    // gives opaque black; never fails.
    static QColor hex(const QString& text);
};
