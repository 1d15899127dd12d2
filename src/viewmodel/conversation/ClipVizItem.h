#pragma once

#include "service/edit/ClipVizStatus.h"
#include "service/edit/ClipVizType.h"

#include <QString>

// One media tile of a tile-grid message: the file's kind, where its sampling stands and its file
// name. A plain value: the editing session replaces the grid's tiles whenever a state changes, so a
// tile never refers back into the session's lists.
struct ClipVizItem {
    ClipVizType type = ClipVizType::image;
    ClipVizStatus status = ClipVizStatus::staticI;
    QString fileName;

    bool operator==(const ClipVizItem& other) const = default;
};
