/*
 * Splits path names into a last component, an extension and a stem, and shortens derived file
 * names to a UTF-8 byte limit. limited keeps the prefix and suffix whole and cuts the middle at
 * grapheme boundaries around a digest mark.
 */
#include "service/edit/PathName.h"

#include "media/write/PendingFile.h"

#include <QCryptographicHash>
#include <QList>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace {
// Index of the dot that starts the extension, or -1.
qsizetype extensionDot(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 starts a hidden name, not an extension; "a.tar.gz" gives 5.
    return dot > 0 ? dot : -1;
}
} // namespace

QString PathName::lastComponent(const QString& path)
{
    QString trimmed = path;
    // Trailing slashes are dropped, but a lone "/" stays and then yields ""; a name without "/"
    // comes back whole.
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

QString PathName::extension(const QString& fileName)
{
    const qsizetype dot = extensionDot(fileName);
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

QString PathName::deletingExtension(const QString& fileName)
{
    const qsizetype dot = extensionDot(fileName);
    return dot < 0 ? fileName : fileName.left(dot);
}

const int PathName::maxFileNameBytes = PendingFile::maxFileNameBytes;

QString PathName::limited(const QString& prefix, const QString& middle, const QString& suffix, int maxBytes)
{
    const qsizetype fixed = prefix.toUtf8().size() + suffix.toUtf8().size();
    if (fixed + middle.toUtf8().size() <= maxBytes)
        return prefix + middle + suffix;
    // Ten ASCII characters, so its size is also its byte count.
    const QString mark = QLatin1Char('~')
        + QString::fromLatin1(
            QCryptographicHash::hash(middle.toUtf8(), QCryptographicHash::Sha256).toHex().left(8))
        + QLatin1Char('~');
    qsizetype room = std::max<qsizetype>(0, maxBytes - fixed - mark.size());

    // The characters (grapheme clusters) of the middle, as their ends.
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, middle);
    // Each boundary after the start, as a QChar offset; -1 at the end stops the loop.
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        ends.append(at);
    const auto bytes
        = [&middle](qsizetype from, qsizetype to) { return middle.mid(from, to - from).toUtf8().size(); };

    // The start takes half of the room, the end what is left.
    qsizetype head = 0;
    for (const qsizetype end : ends) {
        if (bytes(0, end) > room / 2)
            break;
        head = end;
    }
    // Bytes the start left unused pass on to the end.
    room -= bytes(0, head);
    qsizetype tail = middle.size();
    for (auto it = ends.crbegin(); it != ends.crend(); ++it) {
        // A cluster starts where the one before it ends; the end stops before it would overlap the
        // start or overrun the room.
        const qsizetype start = std::next(it) == ends.crend() ? 0 : *std::next(it);
        if (start < head || bytes(start, middle.size()) > room)
            break;
        tail = start;
    }
    // With maxBytes 20, an empty prefix, suffix ".mp4" and 30 ASCII characters: room is 6, so the
    // start keeps 3 characters and the end 3, giving 3+10+3+4 = 20 bytes.
    return prefix + middle.left(head) + mark + middle.mid(tail) + suffix;
}
