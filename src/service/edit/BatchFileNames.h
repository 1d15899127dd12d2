#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <utility>

// Output file names for the sources of one batch, so that no two sources write the same file.
class BatchFileNames {
public:
    BatchFileNames() = delete;

    // `wanted` pairs each source path, in batch order, with the name it would get alone; a path
    // listed twice is one source. The first source that wants a name keeps it; a later one gets
    // a numbered suffix before the extension ("FIT_a.mov" → "FIT_a_2.mov", "FIT_a_3.mov", …), never
    // a name that another source of the batch wants. Gives each source path its name.
    static QHash<QString, QString> assign(const QList<std::pair<QString, QString>>& wanted);
    // The most bytes a numbered suffix adds to a name ("_" and up to seven digits).
    static constexpr int maxNumberBytes = 8;
};
