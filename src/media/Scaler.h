#pragma once

#include "media/AvPtr.h"

#include <QSize>

// Converts pictures to another size and pixel format with one reused scaling context (made anew
// only when the source or the destination changes). YUV output is BT.709 limited range, the
// clip format's colours; the source's own colour matrix and range are honoured.
class Scaler {
public:
    // Scales all of `source` into `planes`/`strides`: a picture of `size` in `format`.
    void scale(const AVFrame* source, AVPixelFormat format, QSize size, uint8_t* const planes[],
        const int strides[]);

private:
    SwsContextPtr m_context;
};
