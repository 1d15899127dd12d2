#pragma once

#include "media/read/InputFile.h"

#include <QString>
#include <limits>

// The length of a movie file as its container tells it, read without decoding a frame (or as it
// was measured before in the run). The rough cut's movies always tell it; a file that only reading
// it through would tell (a raw stream nobody measured yet) is not read through for it here: its
// length is not told.
class MovieLength {
public:
    MovieLength() = delete;

    struct Result {
        double seconds = std::numeric_limits<double>::quiet_NaN(); // NaN when not told
        QString error; // why the file could not be read
    };
    // Opens the file, its reads answering to `control`; call it off the main thread.
    static Result read(const QString& path, const InputFile::Control& control = {});
};
