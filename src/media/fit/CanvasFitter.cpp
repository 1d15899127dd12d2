#include "media/fit/CanvasFitter.h"

#include "media/fit/FitGeometry.h"

#include <cstring>

namespace {
// Copies a w × h plane into `out`, turned clockwise by `turns` quarter turns.
void turnPlane(const uint8_t* in, int inStride, int w, int h, int turns, uint8_t* out, int outStride)
{
    if (turns == 0) {
        for (int row = 0; row < h; ++row)
            std::memcpy(out + static_cast<ptrdiff_t>(row) * outStride,
                in + static_cast<ptrdiff_t>(row) * inStride, w);
        return;
    }
    const int outWidth = turns % 2 ? h : w;
    const int outHeight = turns % 2 ? w : h;
    for (int row = 0; row < outHeight; ++row) {
        uint8_t* line = out + static_cast<ptrdiff_t>(row) * outStride;
        for (int col = 0; col < outWidth; ++col) {
            int inRow = 0;
            int inCol = 0;
            switch (turns) {
            case 1:
                inRow = h - 1 - col;
                inCol = row;
                break;
            case 2:
                inRow = h - 1 - row;
                inCol = w - 1 - col;
                break;
            default:
                inRow = col;
                inCol = w - 1 - row;
                break;
            }
            line[col] = in[static_cast<ptrdiff_t>(inRow) * inStride + inCol];
        }
    }
}
} // namespace

CanvasFitter::CanvasFitter(QSize stored, int quarterTurns, QSize canvas)
    : m_turns(quarterTurns % 4)
    , m_placement(FitGeometry::fitRect(m_turns % 2 ? stored.transposed() : stored, canvas))
{
    // Chroma has half the resolution: an odd offset would leave a column or row of the picture's
    // colour on the black border.
    m_placement.moveTo(m_placement.x() & ~1, m_placement.y() & ~1);
    const QSize size = m_turns % 2 ? m_placement.size().transposed() : m_placement.size();
    m_scaled = makeFrame([&](AVFrame* frame) {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = size.width();
        frame->height = size.height();
    });
}

void CanvasFitter::draw(const AVFrame* picture, const VideoColours& colours, AVFrame* canvas)
{
    const int x = m_placement.x();
    const int y = m_placement.y();
    uint8_t* const placed[3] = { canvas->data[0] + static_cast<ptrdiff_t>(y) * canvas->linesize[0] + x,
        canvas->data[1] + static_cast<ptrdiff_t>(y / 2) * canvas->linesize[1] + x / 2,
        canvas->data[2] + static_cast<ptrdiff_t>(y / 2) * canvas->linesize[2] + x / 2 };
    // The scaler may write a little past the end of a line, so it gets a buffer of its own
    // rather than the canvas, whose black border must stay black.
    m_scaler.scaleVideo(picture, colours, AV_PIX_FMT_YUV420P, QSize(m_scaled->width, m_scaled->height),
        m_scaled->data, m_scaled->linesize);
    for (int plane = 0; plane < 3; ++plane) {
        const int shift = plane == 0 ? 0 : 1;
        turnPlane(m_scaled->data[plane], m_scaled->linesize[plane], m_scaled->width >> shift,
            m_scaled->height >> shift, m_turns, placed[plane], canvas->linesize[plane]);
    }
}

AvFramePtr CanvasFitter::blackCanvas(QSize size)
{
    AvFramePtr canvas = makeFrame([&](AVFrame* frame) {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = size.width();
        frame->height = size.height();
    });
    const int heights[3] = { size.height(), (size.height() + 1) / 2, (size.height() + 1) / 2 };
    const int values[3] = { 16, 128, 128 };
    for (int plane = 0; plane < 3; ++plane)
        std::memset(canvas->data[plane], values[plane],
            static_cast<size_t>(canvas->linesize[plane]) * heights[plane]);
    return canvas;
}
