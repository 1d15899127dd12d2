#pragma once

#include "media/av/AvPtr.h"
#include "media/fit/CanvasFitter.h"
#include "media/read/StreamDecoder.h"
#include "media/write/ClipFormat.h"

#include <QString>

// A source video's picture as clip frames: decoded from the start, turned upright, fitted and
// centred on the clip canvas (ClipFormat, or a canvas of another size) in its BT.709 SDR colours,
// at the clip's constant frame rate. Each clip frame
// shows the source frame on screen at its time; source frames no clip frame shows are never
// scaled.
class FittedVideo {
public:
    // Throws MediaError when the file has no readable video stream. `canvas`: an even size;
    // `damage`: what a damaged file does (InputFile::Damage); `control`: what the reading answers
    // to (InputFile::Control).
    FittedVideo(const QString& path, StreamDecoder::Threads threads, QSize canvas = ClipFormat::size(),
        InputFile::Damage damage = InputFile::Damage::tolerate, InputFile::Control control = {});

    // The next clip frame, pts counted in clip frames from 0 (the caller may shift it before
    // encoding); null once `maxFrames` frames were given or the source has ended. The frame stays
    // valid until the next call.
    AVFrame* next(int maxFrames);
    // Frames given so far.
    int frameCount() const { return m_index; }

private:
    bool readAhead();
    // Draws the current frame on the canvas and lets its picture go.
    void draw();

    StreamDecoder m_source;
    CanvasFitter m_fitter;
    AvFramePtr m_canvas;
    AvFramePtr m_current; // the source frame on screen at the next clip frame's time, until drawn
    AvFramePtr m_ahead; // the source frame after it, decoded ahead
    double m_frameSeconds; // one source frame's duration
    double m_aheadSeconds = 0.0;
    double m_lastSeconds = 0.0; // the time of the last source frame read
    bool m_haveCurrent = false;
    bool m_haveAhead = false;
    bool m_drawn = false; // the canvas shows m_current
    int m_index = 0;
};
