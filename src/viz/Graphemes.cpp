/*
 * Counts or cuts text at grapheme-cluster boundaries with QTextBoundaryFinder; empty text returns
 * 0 or an empty list at once.
 */
#include "viz/Graphemes.h"

#include <QTextBoundaryFinder>

int Graphemes::count(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int characters = 0;
    // The finder starts at position 0, so each boundary it moves to closes exactly one cluster.
    while (finder.toNextBoundary() != -1)
        ++characters;
    return characters;
}

QStringList Graphemes::split(const QString& text)
{
    QStringList characters;
    if (text.isEmpty())
        return characters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int start = 0;
    for (int end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        characters.append(text.mid(start, end - start));
        start = end;
    }
    return characters;
}
