#pragma once

#include <QString>
#include <QStringList>

// Small sample files for the design-time screens, made with the app's own media layer so the
// gallery needs nothing from the developer's machine: two short silent movies (a portrait one and
// a landscape one, named with the upper-case ".MP4" extension that camera files carry) and a
// photo. Blocking: call it on the media pool.
class PreviewSampleMedia {
public:
    PreviewSampleMedia() = delete;

    // Writes the three files into `dir` (which must exist) and returns their paths, movies first.
    // Throws MediaError.
    static QStringList generate(const QString& dir);
};
