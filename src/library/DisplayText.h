#pragma once

#include <QString>

// Texts the views show that the user did not write here: file names above all. A bidirectional
// control character in a name reorders what follows it, so "evil\u202Egpj.mp4" reads as
// "evil4pm.jpg"; shown as a visible escape, as the logs show control characters, it can no longer
// spoof a name's extension.
class DisplayText {
public:
    DisplayText() = delete;

    // `text` with every bidirectional control character (the embeddings and overrides U+202A to
    // U+202E, the isolates U+2066 to U+2069, the marks U+200E and U+200F) written as "\u" and its
    // four hexadecimal digits, e.g. "\u202e".
    static QString showingBidiControls(const QString& text);
    // Whether `c` is one of those bidirectional controls. The console and the logs escape the
    // same characters the same way.
    static bool isBidiControl(QChar c);
};
