// The regression run of one fuzz target, built with the suite's own compiler and run by its test
// (TestFuzz_<target>): each input is fed to the target once, without exploring further, so a broken
// promise or a sanitizer's finding fails the test. Without arguments the inputs are the target's
// seeds, made afresh in a temporary folder; otherwise the files and folders named, such as a
// fuzzer's finding (build/fuzz/TestFuzz_jpeg_file build-fuzz/findings/jpeg_file/crash-…).
// `--make-seeds DIR` only writes the seeds into DIR.
#include "support/SeedFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
// The files an argument names: itself, or a folder's files in name order.
QStringList filesOf(const QString& argument)
{
    const QFileInfo info(argument);
    if (!info.isDir())
        return { argument };
    QStringList files;
    const QDir dir(argument);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        files << dir.filePath(name);
    return files;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.size() == 2 && arguments.first() == QLatin1String("--make-seeds"))
        return SeedFolder::fill(arguments.last()) ? 0 : 1;

    std::optional<QTemporaryDir> made;
    if (arguments.isEmpty()) {
        made.emplace();
        if (!made->isValid() || !SeedFolder::fill(made->path()))
            return 1;
        arguments << made->path();
    }
    int inputs = 0;
    for (const QString& argument : arguments) {
        for (const QString& path : filesOf(argument)) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(
                    stderr, "cannot read %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
                return 1;
            }
            const QByteArray bytes = file.readAll();
            // Named first, so that the input a run stops on is the last one named.
            std::printf("%s (%lld bytes)\n", qPrintable(QFileInfo(path).fileName()),
                static_cast<long long>(bytes.size()));
            std::fflush(stdout);
            LLVMFuzzerTestOneInput(
                reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
            ++inputs;
        }
    }
    std::printf("%d inputs, every promise kept\n", inputs);
    return inputs > 0 ? 0 : 1;
}
