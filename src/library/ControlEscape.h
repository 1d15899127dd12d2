#pragma once

#include <QChar>
#include <QString>

// The one rule for the characters that a printed, logged or shown text writes as a visible
// escape instead of as themselves, and how. Escaped are the characters that would break a line
// or move the cursor (the C0 controls, DEL, the C1 controls, the line and paragraph separators
// U+2028 and U+2029) and the bidirectional controls, which reorder what follows them so that
// "evil\u202Egpj.mp4" reads as "evil4pm.jpg": the Arabic letter mark U+061C, the marks U+200E and
// U+200F, the embeddings and overrides U+202A to U+202E and the isolates U+2066 to U+2069. The
// console, the logs (their JSON bodies included) and the views all escape these.
class ControlEscape {
public:
    ControlEscape() = delete;

    // Whether the backslash is written as "\\" as well: where a text must read back as the one
    // value it came from (the console, the logs), a backslash written by the text itself must
    // not pass for an escape.
    enum class Backslash { kept, escaped };

    static bool isEscaped(QChar c);
    // The escape for a character isEscaped() says yes to: "\n", "\r" and "\t" for those three,
    // otherwise "\u" and four lowercase hexadecimal digits ("\u001b", "\u202e"). Each is also an
    // escape of a JSON string.
    static QString of(QChar c);
    // `text` with every escaped character written as its escape.
    static QString applied(const QString& text, Backslash backslash);
};
