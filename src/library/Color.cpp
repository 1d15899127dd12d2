/*
 * Parses a colour from hex text in three steps. It trims code points that are not letters, marks
 * or digits from both ends, so a leading '#' or spaces drop away. It reads the leading hex number,
 * saturating on overflow. Then the count of grapheme clusters in the trimmed text chooses the 3, 6
 * or 8 digit form, and any other count leaves opaque black.
 */
#include "library/Color.h"

#include <QStringView>
#include <QTextBoundaryFinder>
#include <limits>

namespace {
// Letters, marks and digits of any script.
bool isAlphanumeric(char32_t ucs4)
{
    switch (QChar::category(ucs4)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// Code point at i and its length in UTF-16 units.
std::pair<char32_t, qsizetype> codePointAt(QStringView text, qsizetype i)
{
    // A lone or unpaired surrogate counts as a code point of its own, so malformed UTF-16 still
    // moves on by one unit.
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return { QChar::surrogateToUcs4(text[i], text[i + 1]), 2 };
    return { text[i].unicode(), 1 };
}

std::pair<char32_t, qsizetype> codePointBefore(QStringView text, qsizetype end)
{
    // Needs end of at least 1, which the caller's end > begin guarantees.
    if (text[end - 1].isLowSurrogate() && end >= 2 && text[end - 2].isHighSurrogate())
        return { QChar::surrogateToUcs4(text[end - 2], text[end - 1]), 2 };
    return { text[end - 1].unicode(), 1 };
}

QString trimmed(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Example: "#1c1c1c " becomes "1c1c1c"; a text with no letter, mark or digit becomes empty.
    while (begin < end) {
        const auto [ucs4, length] = codePointAt(text, begin);
        if (isAlphanumeric(ucs4))
            break;
        begin += length;
    }
    while (end > begin) {
        const auto [ucs4, length] = codePointBefore(text, end);
        if (isAlphanumeric(ucs4))
            break;
        end -= length;
    }
    return text.mid(begin, end - begin);
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The unsigned hexadecimal number at the start of the text, after an optional "0x" or "0X";
// 0 when there is none, the largest value when it does not fit.
quint64 scanHex(QStringView text)
{
    // The prefix is skipped only when a hex digit follows it, so "0x" alone reads as the digit 0
    // and gives 0.
    if (text.size() > 2 && text[0] == QLatin1Char('0')
        && (text[1] == QLatin1Char('x') || text[1] == QLatin1Char('X')) && hexDigit(text[2]) >= 0)
        text = text.mid(2);
    quint64 value = 0;
    for (const QChar c : text) {
        const int digit = hexDigit(c);
        if (digit < 0)
            break;
        // Above 2^60 - 1 one more digit would overflow 64 bits, so the largest value is returned
        // instead of losing the high bits.
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            return std::numeric_limits<quint64>::max();
        value = (value << 4) | quint64(digit);
    }
    return value;
}

qsizetype characterCount(const QString& text)
{
    // Counts user-perceived characters, not UTF-16 units, so a letter with a combining mark counts
    // once. The finder starts at position 0, and each boundary after it counts until
    // toNextBoundary gives -1; an empty text counts 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}
} // namespace

QColor Color::hex(const QString& text)
{
    const QString digits = trimmed(text);
    const quint64 v = scanHex(digits);
    int a = 255, r = 0, g = 0, b = 0;
    // Characters that are not hex digits end the scan but still count. So a "0x" prefix adds two
    // to the count: "0xABC" counts 5 and gives black.
    switch (characterCount(digits)) {
    case 3:
        // Each nibble times 17 widens one digit to a byte: "abc" gives red 10 * 17 = 170, green
        // 187, blue 204.
        r = int((v >> 8) & 0xF) * 17;
        g = int((v >> 4) & 0xF) * 17;
        b = int(v & 0xF) * 17;
        break;
    case 6:
        r = int((v >> 16) & 0xFF);
        g = int((v >> 8) & 0xFF);
        b = int(v & 0xFF);
        break;
    case 8:
        // Opacity is the top byte: "80ff0000" gives a = 128 and r = 255.
        a = int((v >> 24) & 0xFF);
        r = int((v >> 16) & 0xFF);
        g = int((v >> 8) & 0xFF);
        b = int(v & 0xFF);
        break;
    default:
        break;
    }
    return QColor::fromRgb(r, g, b, a);
}
