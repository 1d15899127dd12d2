/*
 * Describes a decoded picture in one sentence by shrinking it to a square sample, averaging luma
 * and saturation over the sample's pixels, and voting the hues of its coloured pixels into twelve
 * buckets. It then fills a fixed template with an orientation, a brightness band and either a grey
 * tone or the winning hue with a vividness word. Orientation comes from the original size and
 * everything else from the sample, so the pixel work stays the same for any picture size.
 */
#include "FrameDescriber.h"

#include <QColor>
#include <QImage>
#include <array>

namespace {
// The aspect ratio is dropped when sampling, which does no harm because only averages and hue
// counts are taken from the 4096 pixels.
constexpr int SAMPLE_SIDE = 64;

QString orientationText(const QSize& size)
{
    // One side must exceed the other by more than 10 % to count, and the test uses integers. For
    // 1100×1000, 11000 > 11000 fails and the picture counts as square, while 1101×1000 counts as
    // landscape.
    if (size.width() * 10 > size.height() * 11)
        return QStringLiteral("横向");
    if (size.height() * 10 > size.width() * 11)
        return QStringLiteral("竖向");
    return QStringLiteral("方形");
}

// Mean luma is in [0, 1], split into bands at 0.2, 0.45 and 0.7.
QString brightnessText(double luma)
{
    if (luma < 0.2)
        return QStringLiteral("昏暗");
    if (luma < 0.45)
        return QStringLiteral("偏暗");
    if (luma < 0.7)
        return QStringLiteral("明暗适中");
    return QStringLiteral("明亮");
}

// Hue buckets of 30 degrees, starting at red.
const std::array<QString, 12> HUE_NAMES { QStringLiteral("红色"), QStringLiteral("橙色"),
    QStringLiteral("黄色"), QStringLiteral("黄绿色"), QStringLiteral("绿色"), QStringLiteral("青绿色"),
    QStringLiteral("青色"), QStringLiteral("天蓝色"), QStringLiteral("蓝色"), QStringLiteral("紫色"),
    QStringLiteral("品红色"), QStringLiteral("粉红色") };
} // namespace

std::optional<QString> FrameDescriber::describe(const QByteArray& imageBytes)
{
    QImage image;
    if (!image.loadFromData(imageBytes) || image.isNull())
        return std::nullopt;
    const QSize size = image.size();
    const QImage small
        = image.scaled(SAMPLE_SIDE, SAMPLE_SIDE, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
              .convertToFormat(QImage::Format_RGB32);

    double lumaSum = 0;
    double saturationSum = 0;
    std::array<int, HUE_NAMES.size()> hueVotes {};
    int colourful = 0;
    // The sample is always SAMPLE_SIDE square, so pixels is 4096 and the divisions below never
    // divide by zero.
    const int pixels = small.width() * small.height();
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            const QColor colour = small.pixelColor(x, y);
            lumaSum += 0.299 * colour.redF() + 0.587 * colour.greenF() + 0.114 * colour.blueF();
            const float saturation = colour.hsvSaturationF();
            saturationSum += saturation;
            // Only pixels that are saturated enough and not near black may vote, because greys and
            // dark pixels have no reliable hue.
            if (saturation > 0.25f && colour.valueF() > 0.2f) {
                ++colourful;
                // hsvHue is 0–359 here, so dividing by 30 gives 0–11. For example, hue 200 votes
                // for bucket 6.
                ++hueVotes[static_cast<size_t>(colour.hsvHue() / 30) % HUE_NAMES.size()];
            }
        }
    }
    const double luma = lumaSum / pixels;
    const double saturation = saturationSum / pixels;

    QString colourText;
    // Fewer than a fifth of the pixels are colourful (at most 819 of 4096), so the tone is named
    // from luma alone.
    if (colourful * 5 < pixels) {
        colourText = luma < 0.25 ? QStringLiteral("以黑灰色调为主")
            : luma > 0.75        ? QStringLiteral("以白色调为主")
                                 : QStringLiteral("以灰色调为主");
    } else {
        size_t best = 0;
        for (size_t i = 1; i < hueVotes.size(); ++i) {
            // Only a strictly larger count replaces best, so ties go to the lower bucket and the
            // same picture always gives the same text.
            if (hueVotes[i] > hueVotes[best])
                best = i;
        }
        colourText
            = QStringLiteral("以%1为主，色彩%2")
                  .arg(HUE_NAMES[best], saturation > 0.55 ? QStringLiteral("鲜艳") : QStringLiteral("柔和"));
    }
    return QStringLiteral("一张%1的画面，整体%2，%3。")
        .arg(orientationText(size), brightnessText(luma), colourText);
}
