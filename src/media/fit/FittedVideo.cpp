#include "media/fit/FittedVideo.h"

#include "media/write/ClipFormat.h"

#include <cmath>

FittedVideo::FittedVideo(const QString& path, StreamDecoder::Threads threads, QSize canvas,
    InputFile::Damage damage, InputFile::Control control)
    : m_source(path, AVMEDIA_TYPE_VIDEO, threads, InputFile::Probe::full, damage, std::move(control))
    , m_fitter(QSize(m_source.codec()->width, m_source.codec()->height), m_source.quarterTurns(), canvas)
    , m_canvas(CanvasFitter::blackCanvas(canvas))
    , m_current(makeFrame())
    , m_ahead(makeFrame())
    , m_frameSeconds(1.0 / (m_source.frameRate() > 0 ? m_source.frameRate() : ClipFormat::frameRate))
{
    m_haveAhead = readAhead();
}

bool FittedVideo::readAhead()
{
    if (!m_source.read(m_ahead.get()))
        return false;
    const double seconds = m_source.seconds(m_ahead.get());
    // A frame without a timestamp follows the one before it.
    m_aheadSeconds = std::isnan(seconds) ? m_lastSeconds + m_frameSeconds : seconds;
    m_lastSeconds = m_aheadSeconds;
    return true;
}

AVFrame* FittedVideo::next(int maxFrames)
{
    if (m_index >= maxFrames)
        return nullptr;
    // On screen at clip frame i is the last source frame whose nearest clip frame is at or before
    // i; the first source frame shows from the clip's start even when it starts late.
    while (
        m_haveAhead && (!m_haveCurrent || std::lround(m_aheadSeconds * ClipFormat::frameRate) <= m_index)) {
        std::swap(m_current, m_ahead);
        av_frame_unref(m_ahead.get());
        m_haveCurrent = true;
        m_drawn = false;
        // A frame the next one is not due to replace by this clip frame is drawn before the decoder
        // goes on, so that its picture is not held beside the decoder's own (at 8K, a hundred
        // megabytes less at the decoder's peak).
        if (std::lround((m_lastSeconds + m_frameSeconds) * ClipFormat::frameRate) > m_index)
            draw();
        m_haveAhead = readAhead();
    }
    if (!m_haveCurrent)
        return nullptr;
    // An ended source lasts one frame past its last frame, which shows at least once.
    const long end = std::lround((m_lastSeconds + m_frameSeconds) * ClipFormat::frameRate);
    if (!m_haveAhead && m_drawn && m_index >= end)
        return nullptr;
    if (!m_drawn)
        draw();
    m_canvas->pts = m_index++;
    return m_canvas.get();
}

void FittedVideo::draw()
{
    // The encoder may still hold the canvas's previous picture; then this draws on a copy.
    MediaError::check(av_frame_make_writable(m_canvas.get()), "prepare frame");
    m_fitter.draw(m_current.get(), VideoColours::of(*m_current, *m_source.stream()), m_canvas.get());
    m_drawn = true;
    av_frame_unref(m_current.get());
}
