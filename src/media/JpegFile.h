#pragma once

#include <QSize>

class QIODevice;

// The structure of a JPEG file, walked without decoding. The JPEG reader fills whatever a file
// cut short lacks with grey and reports success (only a warning on the console tells), so
// completeness is checked on the file itself.
class JpegFile {
public:
    JpegFile() = delete;

    // Whether the JPEG data in `device` (read from its current position) runs from its start
    // marker through every segment and scan to its end marker. Bytes after the end marker (as
    // some cameras append) do not matter; stray bytes between segments are skipped, as decoders do.
    static bool isComplete(QIODevice& device);
    // What the headers before the first scan of the data in `device` (from its current position)
    // tell; all empty when they cannot be read (the decoder then fails on its own).
    struct Frame {
        QSize size; // as stored
        // The bytes the decoder keeps for the whole picture's coefficients. A progressive JPEG, or
        // one whose first scan leaves out some of its components, is decoded scan by scan into a
        // buffer of every coefficient at full resolution (two bytes a sample, whatever the scale
        // it is decoded at); any other is decoded a row of blocks at a time and needs none: 0.
        qint64 coefficientBytes = 0;
    };
    static Frame frame(QIODevice& device);
};
