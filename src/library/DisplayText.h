#pragma once

#include <QString>

// Texts the views show that the user did not write here: file names above all. A bidirectional
// control character in a name reorders what follows it, so "evil\u202Egpj.mp4" reads as
// "evil4pm.jpg", and a control character or line separator breaks or hides part of it; shown as
// visible escapes, as the console and the logs write them (ControlEscape), they can no longer
// spoof a name's extension.
class DisplayText {
public:
    DisplayText() = delete;

    // `text` with every character ControlEscape escapes written as its escape ("\n", "\u001b",
    // "\u202e"); a backslash stays as it is.
    static QString shown(const QString& text);
    // The same for each line of `text`, keeping the line feeds between them: for a text of
    // several lines, such as a description.
    static QString shownLines(const QString& text);
};
