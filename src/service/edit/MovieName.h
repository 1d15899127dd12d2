#pragma once

#include <QDateTime>
#include <QString>

// The file name of a rough-cut movie, "zelo_<yyyyMMddHHmmss>.mov" in the movie folder, held from
// its choice until the render ends. The movie is written under a temporary name and appears
// under its own only when complete, so a render killed at any moment leaves no movie there. A
// name is taken while a file (the user's, or a finished movie) or a temporary file of a writer
// (this or another running instance) has it, or a render of this process holds it; a taken one
// gets a number ("zelo_…_2.mov"). Choosing creates no file.
class MovieName {
public:
    static inline const QString prefix = QStringLiteral("zelo_");
    static inline const QString extension = QStringLiteral(".mov");

    // Chooses the first free name for `time` in `folder` and holds it.
    MovieName(const QString& folder, const QDateTime& time);
    ~MovieName();
    MovieName(const MovieName&) = delete;
    MovieName& operator=(const MovieName&) = delete;

    const QString& path() const { return m_path; }
    // Gives up the name held and holds the next free one after it, for a movie that found its
    // name taken when it was finished; yields its path.
    const QString& takeNext();

private:
    void take(int from);

    QString m_folder;
    QString m_stem;
    int m_number = 0;
    QString m_path;
};
