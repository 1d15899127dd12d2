#pragma once

// FFmpeg prints its own notes to standard error; the media layer lets through only errors (the
// encoder's per-file statistics and the demuxers' notices would otherwise flood the console), and
// through the app's console (Console), since they may quote a file's name or contents.
class AvLog {
public:
    AvLog() = delete;

    // Idempotent and thread-safe; every media object that talks to FFmpeg calls it first.
    static void limitToErrors();
};
