/*
 * Escapes the C0 and C1 controls, the line and paragraph separators and the bidirectional marks,
 * embeddings, overrides and isolates, plus the backslash when asked. The result then holds no
 * character that moves the cursor or reorders the line.
 */
#include "library/ControlEscape.h"

#include <algorithm>

bool ControlEscape::isEscaped(QChar c)
{
    const char16_t u = c.unicode();
    // Tests single UTF-16 units; every code point listed lies in the Basic Multilingual Plane, so
    // a surrogate never matches.
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029 || u == 0x061C || u == 0x200E
        || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

QString ControlEscape::of(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
        return QStringLiteral("\\n");
    case u'\r':
        return QStringLiteral("\\r");
    case u'\t':
        return QStringLiteral("\\t");
    default:
        return QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
}

QString ControlEscape::applied(const QString& text, Backslash backslash)
{
    const auto escaped
        = [backslash](QChar c) { return isEscaped(c) || (backslash == Backslash::escaped && c == u'\\'); };
    // A text that needs no escape is returned as it is, and no copy is built.
    if (std::none_of(text.begin(), text.end(), escaped))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    // Doubling the backslash keeps escapes unambiguous: a literal backslash followed by n comes
    // out as two backslashes and n, unlike an escaped line feed.
    for (const QChar c : text) {
        if (!escaped(c))
            out += c;
        else if (c == u'\\')
            out += QLatin1String("\\\\");
        else
            out += of(c);
    }
    return out;
}
