#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Where a fuzz target's seed maker writes its inputs: the fuzzer's starting corpus
// (scripts/fuzz.sh) and the cases of the target's regression test, made the same way for both at
// run time. Each seed is one file, named after the shape it holds. The tools seeds are made with
// (the `ffmpeg` program) write into a scratch folder of their own, removed afterwards.
class SeedFolder {
public:
    explicit SeedFolder(QString path);

    // Makes the target's seeds (makeSeeds) in the folder at `path`, made when missing, and says on
    // standard output how many; false, having said why on standard error, when that fails.
    static bool fill(const QString& path);

    const QString& path() const { return m_path; }
    int count() const { return m_count; }

    // Writes `bytes` as the seed `name`. Throws std::runtime_error when the file cannot be
    // written or the name was given before.
    void add(const QString& name, const QByteArray& bytes);

    // A path in the scratch folder, for a tool to write to.
    QString scratch(const QString& name) const;
    // The bytes of a file in the scratch folder; throws std::runtime_error when it cannot be read.
    QByteArray scratchBytes(const QString& name) const;
    // Runs `program` with `arguments` in the scratch folder; throws std::runtime_error, with its
    // output, when it cannot be started or fails.
    void run(const QString& program, const QStringList& arguments) const;

private:
    QString m_path;
    QTemporaryDir m_scratch;
    int m_count = 0;
};

// The seed maker of the fuzz target built with it: fuzz/seeds/<target>.cpp defines it. It writes
// typical inputs made by real writers and the hand-made shapes that matter to the reader; it throws
// std::runtime_error when a seed cannot be made.
void makeSeeds(SeedFolder& seeds);
