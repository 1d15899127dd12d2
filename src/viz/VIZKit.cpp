/*
 * Requests and lookups of thumbnail stills go to the StillCache, always keyed by a square box
 * whose side is 320 points times the primary screen's pixel ratio. The completion is wrapped so
 * that a null image first prints the cache's error line, and the caller's completion still runs
 * with that null image. Cached lookups and requests compute the box the same way, so they key the
 * same still.
 */
#include "viz/VIZKit.h"

#include "service/edit/StillCache.h"
#include "viz/ConsoleLine.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace {
constexpr int BOX_POINTS = 320;

// The box is worked out again on every call, so it follows the primary screen's current ratio; at
// ratio 2 the side is 640 pixels.
QSize box()
{
    const int side = VIZKit::Thumbnail::boxSide(VIZKit::Thumbnail::mainScreenScale());
    return { side, side };
}
} // namespace

void VIZKit::Thumbnail::generate(StillCache& stills, const QString& from, Completion completion)
{
    generate(stills, from, nullptr, std::move(completion));
}

void VIZKit::Thumbnail::generate(
    StillCache& stills, const QString& from, QObject* context, Completion completion)
{
    if (!QCoreApplication::instance())
        return; // no main thread to deliver to
    auto deliver = [completion = std::move(completion)](const StillCache::Still& still) {
        if (still.image.isNull())
            ConsoleLine::print(QStringLiteral("Error generating thumbnail: ") + still.error);
        completion(still.image);
    };
    stills.request(from, box(), context, std::move(deliver));
}

QImage VIZKit::Thumbnail::cached(StillCache& stills, const QString& from)
{
    return stills.find(from, box());
}

int VIZKit::Thumbnail::boxSide(qreal scale)
{
    // A scale of zero or below counts as 1; a scale of 1.25 gives lround(400) = 400 pixels.
    return static_cast<int>(std::lround(BOX_POINTS * (scale > 0 ? scale : 1.0)));
}

QSize VIZKit::Thumbnail::fittedSize(QSize frame, int side)
{
    return StillCache::fittedSize(frame, QSize(side, side));
}

qreal VIZKit::Thumbnail::mainScreenScale()
{
    // A core-only application has no screens to ask, so it counts as scale 1.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 1.0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}
