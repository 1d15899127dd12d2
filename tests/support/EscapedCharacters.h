#pragma once

#include <QString>
#include <QTest>

// The characters that the console, the logs (JSON bodies included) and the views all write as an
// escape, each with its escape, and neighbours of theirs that every one of them keeps: one table
// for every writer, so none can drift from the others.
namespace EscapedCharacters {
struct Case {
    const char* name;
    char16_t character;
    const char* escape; // empty: kept as it is
};

inline constexpr Case cases[] = {
    { "line feed", u'\n', "\\n" },
    { "carriage return", u'\r', "\\r" },
    { "tab", u'\t', "\\t" },
    { "escape", 0x1B, "\\u001b" },
    { "backspace", 0x08, "\\u0008" },
    { "DEL", 0x7F, "\\u007f" },
    { "C1 next line", 0x85, "\\u0085" },
    { "C1 control sequence introducer", 0x9B, "\\u009b" },
    { "line separator", 0x2028, "\\u2028" },
    { "paragraph separator", 0x2029, "\\u2029" },
    { "Arabic letter mark", 0x061C, "\\u061c" },
    { "left-to-right mark", 0x200E, "\\u200e" },
    { "right-to-left mark", 0x200F, "\\u200f" },
    { "left-to-right embedding", 0x202A, "\\u202a" },
    { "right-to-left override", 0x202E, "\\u202e" },
    { "left-to-right isolate", 0x2066, "\\u2066" },
    { "pop directional isolate", 0x2069, "\\u2069" },
    { "no-break space", 0xA0, "" },
    { "Latin-1 letter", 0xE9, "" },
    { "Arabic semicolon", 0x061B, "" },
    { "zero-width joiner", 0x200D, "" },
    { "narrow no-break space", 0x202F, "" },
    { "invisible plus", 0x2064, "" },
    { "inhibit symmetric swapping", 0x206A, "" },
    { "CJK ideograph", 0x89C6, "" },
};

// Adds the columns "text" (the character between two letters, as in "a\u202Eb") and "written"
// (how it is written: the escape between the same letters) and a row per case.
inline void addRows()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    for (const Case& c : cases) {
        const QString character(QChar { c.character });
        const QString escape = *c.escape ? QString::fromLatin1(c.escape) : character;
        QTest::newRow(c.name) << QStringLiteral("a") + character + QStringLiteral("b")
                              << QStringLiteral("a") + escape + QStringLiteral("b");
    }
}
} // namespace EscapedCharacters
