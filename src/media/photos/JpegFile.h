#pragma once

#include <QSize>

class QIODevice;

// The structure of a JPEG file, walked without decoding. The JPEG decoder fills whatever a file
// cut short lacks with grey and reports success (only a warning tells), and it works through
// every scan a file holds over the whole picture, however little each carries: so completeness,
// the scans and what the decoder will hold are told from the file itself, before decoding.
class JpegFile {
public:
    JpegFile() = delete;

    struct Layout {
        // The data runs from its start marker through every segment and scan to its end marker.
        // Bytes after the end marker (as some cameras append) do not matter; stray bytes between
        // segments are skipped, as decoders do.
        bool complete = false;
        // What the first frame header tells; empty when there is none before the first scan.
        QSize size; // as stored
        // The bytes the decoder keeps for the whole picture's coefficients. A progressive JPEG, or
        // one whose first scan leaves out some of its components, is decoded scan by scan into a
        // buffer of every coefficient at full resolution (two bytes a sample, whatever the scale
        // it is decoded at); any other is decoded a row of blocks at a time and needs none: 0.
        qint64 coefficientBytes = 0;
        int scans = 0;
        // Scans whose header is followed by no coded data at all (restart markers carry none).
        int emptyScans = 0;
        // The EXIF orientation (1 to 8) of the first EXIF segment; 0 when there is none.
        int orientation = 0;
        // The bytes of ICC profile chunks that the file's segments carry, all of them.
        qint64 iccBytes = 0;
    };

    // Walks the JPEG data in `device` from its current position to its end marker (or the end
    // of the data). A device that holds no JPEG start marker gives an empty layout.
    static Layout walk(QIODevice& device);
};
