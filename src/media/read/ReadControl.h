#pragma once

#include <functional>

class MeasuredLengths;

// What a reader of a media file (InputFile) answers to besides the file.
struct ReadControl {
    // Asked by FFmpeg while it reads (its interrupt callback: at each refill of the read buffer,
    // and while the stream information is read), and by the reader where a read ends: once it
    // yields true, the reading stops and the call that read throws Cancellation::Cancelled, never
    // taking the stop for the file's end or an error. The work's own cancellation and the app's
    // quit. Empty: never. Called on the reading thread.
    std::function<bool()> stop;
    // Where a length measured by reading is remembered for the run and found again (not owned);
    // none: each reader measures its own.
    MeasuredLengths* lengths = nullptr;

    bool stopped() const;
};
