#pragma once

#include "service/edit/fit/FitItem.h"

#include <QColor>
#include <QHash>
#include <QSize>
#include <QString>
#include <QStringList>

// Clips in the fitting worker's format for the composer's tests and benchmark: sources made on
// the spot, fitted by the real fitting worker.
class FittedClips {
public:
    FittedClips() = delete;

    // A PNG photo of `size` in one flat colour, so that its clip is told apart by its colour.
    static bool makeFlatPhoto(const QString& path, QSize size, const QColor& colour);
    // Fits `sources` with a worker whose Documents folder (and log) is `documents`, waiting on the
    // calling thread's event loop; the clips by source path (a source that could not be fitted has
    // none).
    static QHash<QString, FitItem> fit(const QString& documents, const QStringList& sources);
};
