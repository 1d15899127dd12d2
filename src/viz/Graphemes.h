#pragma once

#include <QString>
#include <QStringList>

// User-perceived characters (extended grapheme clusters) of a text: a Chinese character, an emoji
// with its modifiers or a letter with its combining marks each count as one.
class Graphemes {
public:
    Graphemes() = delete;

    static int count(const QString& text);
    // Each character of the text as a text of its own, in order.
    static QStringList split(const QString& text);
};
