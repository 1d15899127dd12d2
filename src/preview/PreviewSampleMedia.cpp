/*
 * Paints frames with QPainter and passes them through the app's scaler and clip writer to make the
 * sample movies, then saves one painted frame as a JPEG for the photo. generate fixes the three
 * names, sizes and colours. writeMovie owns one writer and one scaler for the whole clip, and
 * converts each RGB24 frame into the clip's pixel format before writing it.
 */
#include "preview/PreviewSampleMedia.h"

#include "media/av/AvPtr.h"
#include "media/colour/Scaler.h"
#include "media/photos/ImageFile.h"
#include "media/write/ClipWriter.h"

#include <QDir>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace {
constexpr int FRAME_COUNT = 45; // 1.5 s at the clip rate

// One frame of a sample movie: a colour field with a bar sweeping across it and a caption, so
// thumbnails and players show something recognisable.
QImage sampleFrame(QSize size, QColor from, QColor to, int frame, const QString& caption)
{
    QImage image(size, QImage::Format_RGB888);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    const int bar = size.width() / 8;
    // The bar starts one bar-width off the left edge and sweeps right. For a width of 288 the bar
    // is 36: frame 0 puts it at x = -36, and frame 44 puts it at 324 * 44 / 45 - 36 = 280.
    const int x = (size.width() + bar) * frame / FRAME_COUNT - bar;
    painter.fillRect(QRect(x, 0, bar, size.height()), QColor(255, 255, 255, 90));
    QFont font;
    font.setPixelSize(size.height() / 8);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, caption);
    painter.end();
    return image;
}

void writeMovie(const QString& path, QSize size, QColor from, QColor to, const QString& caption)
{
    ClipWriter writer(path, ClipFormat::Quality::medium, 1, false, size);
    Scaler scaler;
    AvFramePtr picture = makeFrame([&](AVFrame* frame) {
        frame->format = ClipFormat::pixelFormat;
        frame->width = size.width();
        frame->height = size.height();
    });
    // The source frame allocates no buffer of its own; it only borrows each painted image's
    // pixels.
    AvFramePtr source = makeFrame();
    for (int index = 0; index < FRAME_COUNT; ++index) {
        const QImage image = sampleFrame(size, from, to, index, caption);
        source->format = AV_PIX_FMT_RGB24;
        source->width = size.width();
        source->height = size.height();
        // Borrows the image's pixels without copying them. The image lives only for this pass of
        // the loop, so the pointer is cleared at the end.
        source->data[0] = const_cast<uint8_t*>(image.constBits());
        source->linesize[0] = static_cast<int>(image.bytesPerLine());
        // Makes the picture's buffers writable before the scaler writes over them.
        // MediaError::check turns a failing code into the MediaError that generate throws.
        MediaError::check(av_frame_make_writable(picture.get()), "make frame writable");
        scaler.scale(source.get(), ClipFormat::pixelFormat, size, picture->data, picture->linesize);
        // pts counts frames, so the 45 frames last 1.5 s at the clip rate.
        picture->pts = index;
        writer.writePicture(picture.get());
        source->data[0] = nullptr;
    }
    writer.finish();
}
} // namespace

QStringList PreviewSampleMedia::generate(const QString& dir)
{
    const QDir folder(dir);
    const QString portrait = folder.filePath(QStringLiteral("sample_1.MP4"));
    const QString landscape = folder.filePath(QStringLiteral("sample_2.MP4"));
    const QString photo = folder.filePath(QStringLiteral("sample_photo.jpg"));
    writeMovie(
        portrait, { 288, 360 }, QColor(0x00, 0x7A, 0xFF), QColor(0x58, 0x56, 0xD6), QStringLiteral("1"));
    writeMovie(
        landscape, { 384, 216 }, QColor(0xFF, 0x95, 0x00), QColor(0xFF, 0x3B, 0x30), QStringLiteral("2"));
    QImage image = sampleFrame({ 480, 360 }, QColor(0x34, 0xC7, 0x59), QColor(0x00, 0x7A, 0xFF),
        FRAME_COUNT / 2, QStringLiteral("photo"));
    ImageFile::writeJpeg(image, photo, 90);
    return { portrait, landscape, photo };
}
