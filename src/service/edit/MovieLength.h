#pragma once

#include <QString>
#include <limits>

// The length of a movie file as its container tells it, read without decoding a frame.
class MovieLength {
public:
    MovieLength() = delete;

    struct Result {
        double seconds = std::numeric_limits<double>::quiet_NaN(); // NaN when not told
        QString error; // why the file could not be read
    };
    // Opens the file; call it off the main thread.
    static Result read(const QString& path);
};
