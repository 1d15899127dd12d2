#pragma once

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
};
