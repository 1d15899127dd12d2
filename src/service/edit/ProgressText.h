#pragma once

#include <QString>

// The progress line of the media workers' batches: "处理进度: 50.0% (1/2)".
class ProgressText {
public:
    ProgressText() = delete;

    static QString of(qsizetype done, qsizetype total);
};
