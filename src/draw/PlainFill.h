#pragma once

#include <QColor>
#include <QRegion>

class QPainter;

// Fills with one colour in bands of a few dozen lines. Qt hands a taller fill to its thread pool,
// and starting and waking the pool's threads costs the painting thread more than filling the
// lines itself: views that fill large plain areas at every scroll step fill them this way.
class PlainFill {
public:
    PlainFill() = delete;

    static void fill(QPainter& painter, const QRegion& region, const QColor& colour);

    // The most lines one band holds: Qt fills this many on the painting thread.
    static constexpr int BAND = 64;
};
