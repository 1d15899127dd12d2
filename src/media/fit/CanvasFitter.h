#pragma once

#include "media/av/AvPtr.h"
#include "media/colour/Scaler.h"

#include <QRect>
#include <QSize>

// Draws decoded pictures upright and aspect-fitted (FitGeometry) onto a YUV 4:2:0 canvas. The
// picture is scaled first, in its stored orientation, and turned while it is copied onto the
// canvas, at its final size: far less work than turning the full-size source.
class CanvasFitter {
public:
    // For pictures decoded at `stored` size that are shown after `quarterTurns` clockwise turns.
    CanvasFitter(QSize stored, int quarterTurns, QSize canvas);

    // Where the upright picture lands on the canvas: FitGeometry's place, its offsets made even.
    QRect placement() const { return m_placement; }
    // Draws `picture`, in `colours` (VideoColours::of), at the placement on `canvas` (writable, the
    // canvas size) in the canvas's BT.709 SDR colours; the rest of the canvas is left as it is.
    void draw(const AVFrame* picture, const VideoColours& colours, AVFrame* canvas);

    // A new yuv420p frame of `size`, all black (limited range).
    static AvFramePtr blackCanvas(QSize size);

private:
    int m_turns;
    QRect m_placement;
    Scaler m_scaler;
    AvFramePtr m_scaled; // the scaled picture before it is turned and copied
};
