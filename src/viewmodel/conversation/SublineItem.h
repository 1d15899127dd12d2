#pragma once

#include <QString>

// One per-clip log row under an assistant message: the row number ("001", "002", ...), the
// clip's source file, what sampling said of it, and the flags that shape the row.
struct SublineItem {
    QString id;
    QString mediaPath;
    QString logContent;
    bool isFirstItem = false;
    bool isLastItem = false;
    bool showFormatGuides = false;

    bool operator==(const SublineItem& other) const = default;
};
