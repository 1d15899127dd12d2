/*
 * Grabs still frames and counts open grabbers in a process-wide atomic. Each grab seeks to the
 * asked time, decodes forward keeping the latest frame that starts no later than it, and scales
 * that frame to RGB. Two frames trade places, so no frame is copied.
 */
#include "media/read/FrameGrabber.h"

#include <QTransform>
#include <atomic>
#include <cmath>

namespace {
std::atomic<int> openGrabbers { 0 };
} // namespace

FrameGrabber::FrameGrabber(const QString& path, StreamDecoder::Threads threads, InputFile::Control control)
    : m_video(path, AVMEDIA_TYPE_VIDEO, threads, InputFile::Probe::quick, InputFile::Damage::tolerate,
        std::move(control))
    , m_shown(makeFrame())
    , m_next(makeFrame())
{
    ++openGrabbers;
}

FrameGrabber::~FrameGrabber()
{
    --openGrabbers;
}

int FrameGrabber::openCount()
{
    return openGrabbers;
}

double FrameGrabber::duration()
{
    return m_video.input().durationSeconds();
}

QImage FrameGrabber::grab(double seconds, QSize size)
{
    // Half a microsecond of slack: a frame at exactly the asked time counts as started.
    const double limit = seconds + 5e-7;
    m_video.seekToShow(limit);
    av_frame_unref(m_shown.get());
    bool haveShown = false;
    while (m_video.read(m_next.get())) {
        const double at = m_video.seconds(m_next.get());
        // A frame past the limit ends the loop once an earlier frame is held; as the first decoded
        // it is kept instead, which gives the first frame for an early time. For 2.0 s with frames
        // at 1.96, 2.0 and 2.04, the frame at 2.0 is shown. A frame with no time never ends the
        // loop.
        if (haveShown && !std::isnan(at) && at > limit)
            break;
        std::swap(m_shown, m_next);
        av_frame_unref(m_next.get());
        haveShown = true;
        if (!std::isnan(at) && at > limit)
            break;
    }
    if (!haveShown)
        throw MediaError(AVERROR_INVALIDDATA, QStringLiteral("grab frame: no picture at %1 s").arg(seconds));

    const int turns = m_video.quarterTurns();
    // With an odd count of quarter turns the stored picture lies sideways: a 1280x720 request with
    // one turn scales to 720x1280, which the final rotation makes 1280x720.
    const QSize stored = turns % 2 ? size.transposed() : size;
    // The scaler may write a little past a line's end: it writes into a padded frame, which the
    // image then wraps and frees.
    AvFramePtr rgb = makeFrame([&](AVFrame* frame) {
        frame->format = AV_PIX_FMT_RGB24;
        frame->width = stored.width();
        frame->height = stored.height();
    });
    m_scaler.scaleVideo(m_shown.get(), VideoColours::of(*m_shown, *m_video.stream()), AV_PIX_FMT_RGB24,
        stored, rgb->data, rgb->linesize);
    uint8_t* bits = rgb->data[0];
    const int stride = rgb->linesize[0];
    // The image wraps the frame's buffer without a copy, and its cleanup frees the frame once the
    // last copy of the image goes. That is why ownership is released from `rgb`.
    const QImage image(
        bits, stored.width(), stored.height(), stride, QImage::Format_RGB888,
        [](void* frame) {
            auto* owned = static_cast<AVFrame*>(frame);
            av_frame_free(&owned);
        },
        rgb.release());
    return turns == 0 ? image : image.transformed(QTransform().rotate(90.0 * turns));
}
