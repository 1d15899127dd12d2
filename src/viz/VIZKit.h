#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

class QObject;
class StillCache;

// Small utilities of the conversation's media views.
class VIZKit {
public:
    VIZKit() = delete;

    // Stills of movie files for thumbnails.
    class Thumbnail {
    public:
        Thumbnail() = delete;

        // Receives the still, or a null image when none could be made.
        using Completion = std::function<void(const QImage& image)>;

        // The first frame of the movie at the local path `from`, upright, kept within a square
        // box of 320 points of the main screen (in its pixels) and never enlarged; the image's
        // pixels are its size (device pixel ratio 1). The still comes from `stills`, which decodes
        // it off the main thread the first time and holds it for the next asks.
        // `completion` runs exactly once, on the main thread, in a later turn of its event loop
        // than this call, also on failure; a failure first prints "Error generating thumbnail: "
        // and the cause.
        static void generate(StillCache& stills, const QString& from, Completion completion);
        // The same, except that the ask is dropped when `context` is gone before the still
        // arrives: neither the line nor `completion` follows, and a still nobody waits for any
        // more is not decoded. `context` must live on the main thread.
        static void generate(
            StillCache& stills, const QString& from, QObject* context, Completion completion);
        // The still of `from` when `stills` holds it already; a null image otherwise.
        static QImage cached(StillCache& stills, const QString& from);

        // The side of the box, in pixels, for a screen of `scale` device pixels per point.
        static int boxSide(qreal scale);
        // `frame` scaled down to fit inside a `side` × `side` box, aspect ratio kept (at least one
        // pixel per side); unchanged when it fits already.
        static QSize fittedSize(QSize frame, int side);
        // Device pixels per point of the main screen; 1 when there is none.
        static qreal mainScreenScale();
    };
};
