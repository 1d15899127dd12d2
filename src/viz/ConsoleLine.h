#pragma once

#include <QString>

// Failure lines of the views, which go to standard output rather than to the logs: the views
// report nothing to the user and never write the log files.
class ConsoleLine {
public:
    ConsoleLine() = delete;

    // Writes `text` and a line feed to standard output at once (no buffering behind other output),
    // with its control characters escaped (Console).
    static void print(const QString& text);
};
