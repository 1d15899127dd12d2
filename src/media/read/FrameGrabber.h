#pragma once

#include "media/av/AvPtr.h"
#include "media/colour/Scaler.h"
#include "media/read/StreamDecoder.h"

#include <QImage>
#include <QSize>
#include <QString>

// Takes still pictures out of a video: seeks, decodes the frame on screen at a time, and gives
// it upright at the size asked for, in BT.709 SDR colours (Scaler::scaleVideo).
class FrameGrabber {
public:
    // Throws MediaError when the file has no readable video stream. `threads`: the decoder's own;
    // `control`: what its reading answers to (InputFile::Control).
    explicit FrameGrabber(
        const QString& path, StreamDecoder::Threads threads = 1, InputFile::Control control = {});
    ~FrameGrabber();
    FrameGrabber(const FrameGrabber&) = delete;
    FrameGrabber& operator=(const FrameGrabber&) = delete;

    // How many grabbers are open in the process right now: each holds a decoder and its frames,
    // tens of megabytes for a large video.
    static int openCount();

    // The file's length in seconds (InputFile::durationSeconds(): measured from the video stream
    // where the header tells none, or taken from the control's lengths; MediaError when not even
    // the stream tells it), the video's nominal frame rate (0 when unknown) and its upright
    // picture size.
    double duration();
    double frameRate() const { return m_video.frameRate(); }
    QSize displaySize() const { return m_video.displaySize(); }

    // The frame on screen at `seconds` (the last one starting at or before it; the first one for
    // a time before it; the last one for a time past the end), upright and scaled to `size`
    // (upright too). Throws MediaError when no frame can be decoded.
    QImage grab(double seconds, QSize size);

private:
    StreamDecoder m_video;
    Scaler m_scaler;
    AvFramePtr m_shown;
    AvFramePtr m_next;
};
