#pragma once

#include <QRegularExpression>
#include <QString>

// The hidden name a file is written under, in its final folder, until it is complete:
// "." + the final name + "." + six letters or digits. Writers create such names, and the sweeps
// of what killed writers left and the choosers of free names recognise them, all by this one
// pattern. A finished file that could not be renamed into place and stays under its temporary
// name has an empty mark beside it, the temporary name + ".kept", which tells it from what a
// killed writer left.
class TemporaryName {
public:
    TemporaryName() = delete;

    // How many bytes the temporary name adds to the final one.
    static constexpr int addedBytes = 8;

    // A fresh temporary path for `finalPath`, in its folder, with letters drawn at random; it
    // may be taken, so a writer creates it exclusively and draws again.
    static QString drawn(const QString& finalPath);
    // Matches the temporary names (not paths) of the final name `finalName`.
    static QRegularExpression of(const QString& finalName);
    // Matches the temporary names of every final name that starts with `prefix` and ends with
    // `suffix`.
    static QRegularExpression ofAny(const QString& prefix, const QString& suffix);
    // The mark of a finished file kept under the temporary name or path `temporary`.
    static QString keptMark(const QString& temporary);
    // Matches the marks (names, not paths) of the temporary names that ofAny() matches.
    static QRegularExpression keptMarksOfAny(const QString& prefix, const QString& suffix);
    // The temporary name or path that the mark `mark` is for.
    static QString keptBy(const QString& mark);
};
