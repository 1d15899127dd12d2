#include "viz/VIZKit.h"

#include "library/DomainError.h"
#include "media/FrameGrabber.h"
#include "media/MediaPool.h"
#include "viz/ConsoleLine.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

namespace {
constexpr int BOX_POINTS = 320;

struct Still {
    QImage image;
    QString error;
};

Still firstFrame(const QString& path, int side)
{
    try {
        FrameGrabber grabber(path);
        const QSize size = VIZKit::Thumbnail::fittedSize(grabber.displaySize(), side);
        if (size.isEmpty())
            return { {}, QStringLiteral("the movie has no picture size") };
        QImage image = grabber.grab(0.0, size);
        image.setDevicePixelRatio(1.0);
        return { image, {} };
    } catch (const DomainError& error) {
        return { {}, error.description() };
    } catch (const std::exception& error) {
        return { {}, QString::fromUtf8(error.what()) };
    }
}
} // namespace

void VIZKit::Thumbnail::generate(const QString& from, Completion completion)
{
    generate(from, nullptr, std::move(completion));
}

void VIZKit::Thumbnail::generate(const QString& from, QObject* context, Completion completion)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return; // no main thread to deliver to
    const bool bound = context != nullptr;
    const QPointer<QObject> guard(context);
    const int side = boxSide(mainScreenScale());
    auto work = [from, side, bound, guard, completion = std::move(completion), app]() mutable {
        Still still = firstFrame(from, side);
        // Everything the caller gave is used and released on the main thread only.
        auto deliver = [still = std::move(still), bound, guard, completion = std::move(completion)] {
            if (still.image.isNull())
                ConsoleLine::print(QStringLiteral("Error generating thumbnail: ") + still.error);
            if (bound && !guard)
                return;
            completion(still.image);
        };
        QMetaObject::invokeMethod(app, std::move(deliver), Qt::QueuedConnection);
    };
    // The future is not kept: the work reports through its queued delivery.
    (void)QtConcurrent::run(MediaPool::pool(), std::move(work));
}

int VIZKit::Thumbnail::boxSide(qreal scale)
{
    return static_cast<int>(std::lround(BOX_POINTS * (scale > 0 ? scale : 1.0)));
}

QSize VIZKit::Thumbnail::fittedSize(QSize frame, int side)
{
    if (frame.isEmpty())
        return {};
    if (frame.width() <= side && frame.height() <= side)
        return frame;
    const double factor = std::min(double(side) / frame.width(), double(side) / frame.height());
    return { std::max(1, static_cast<int>(std::lround(frame.width() * factor))),
        std::max(1, static_cast<int>(std::lround(frame.height() * factor))) };
}

qreal VIZKit::Thumbnail::mainScreenScale()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 1.0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}
