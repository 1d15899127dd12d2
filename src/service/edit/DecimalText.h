#pragma once

#include <QString>

// Numbers in log lines and record titles: the shortest decimal that reads back as the same
// value, always with a fractional part (3 is "3.0", 0.7 is "0.7").
class DecimalText {
public:
    DecimalText() = delete;

    static QString of(double value);
};
